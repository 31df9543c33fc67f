#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

class HttpAccess;
struct HttpRequest;

// The transport the updater shares: one access to the network on the main thread and
// the TLS settings every update request carries. Only https addresses are used.
namespace UpdateNetwork {

HttpAccess& access();

// True for an https address with a host.
bool isSecureAddress(const QUrl& url);

// Gives the request the updater's TLS configuration and a redirect policy that never
// leaves https.
void prepare(HttpRequest& request);

// Tests only: certificates (PEM) trusted in addition to the system's, so a local test
// server with its own certificate can be reached. Certificates are checked as usual.
void setAdditionalCaCertificatesForTesting(const QList<QByteArray>& certificates);

} // namespace UpdateNetwork
