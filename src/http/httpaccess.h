#pragma once

#include "httpreply.h"

#include <QObject>

#include <memory>

// The program's way to the network. The network module, which holds Qt Network, is
// loaded with the first request of the process, from the program's own library folder
// (an absolute path: neither the system's search path nor the current folder takes
// part), so that starting the program loads none of it. Each access keeps its own
// connections; it belongs to the thread that made it.
class HttpAccess : public QObject {
    Q_OBJECT
public:
    explicit HttpAccess(QObject* parent = nullptr);
    ~HttpAccess() override;

    // Sends the request. The reply is a child of this access; its signals tell how it
    // goes. When the network module cannot be loaded, the reply finishes on the next turn
    // of the event loop with Error::unavailable and the reason.
    HttpReply* send(const HttpRequest& request);
    // Connections made so far are not used again (after a change of trust).
    void clearConnectionCache();

    // The module is looked for in the program's library folders (ProgramLibraryFolders).
    // Tests may name other folders (an empty list for those); accesses made afterwards
    // look again.
    static void setModuleFoldersForTesting(const QStringList& folders);

private:
    std::unique_ptr<HttpBackend::Access> m_access;
};

// Whether host names this machine itself: "localhost", or an IPv4 address in
// 127.0.0.0/8, or the IPv6 loopback address (also as an IPv4-mapped address), written
// exactly (no other spelling of an address counts).
namespace HttpHost {
bool isLoopback(const QString& host);
}
