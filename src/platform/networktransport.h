#pragma once

#include <QObject>

#include "tessaramindtransport.h"

class HttpAccess;

// The transport of the running program (HttpAccess). Redirects are followed only within
// the same scheme, host and port, so the account key never travels to another host.
class NetworkTransport : public QObject, public TessaramindTransport {
    Q_OBJECT
public:
    explicit NetworkTransport(QObject* parent = nullptr);
    void send(const PlatformRequest& request, std::function<void(TransportOutcome)> done) override;

private:
    HttpAccess* access();

    HttpAccess* m_access = nullptr;
};
