#pragma once

#include <QObject>

#include "tessaramindtransport.h"

class QNetworkAccessManager;

// The transport of the running program: Qt's network access manager. Redirects are
// followed only within the same scheme, host and port, so the account key never
// travels to another host.
class NetworkTransport : public QObject, public TessaramindTransport {
    Q_OBJECT
public:
    explicit NetworkTransport(QObject* parent = nullptr);
    void send(const PlatformRequest& request, std::function<void(TransportOutcome)> done) override;

private:
    QNetworkAccessManager* manager();

    QNetworkAccessManager* m_manager = nullptr;
};
