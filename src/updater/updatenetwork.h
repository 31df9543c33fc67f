#pragma once

#include <QList>
#include <QSslCertificate>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkRequest;

// The transport the updater shares: one network access manager on the main thread and
// the TLS settings every update request carries. Only https addresses are used.
namespace UpdateNetwork {

QNetworkAccessManager& manager();

// True for an https address with a host.
bool isSecureAddress(const QUrl& url);

// Gives the request the updater's TLS configuration and a redirect policy that never
// leaves https.
void prepare(QNetworkRequest& request);

// Tests only: certificates trusted in addition to the system's, so a local test
// server with its own certificate can be reached. Certificates are checked as usual.
void setAdditionalCaCertificatesForTesting(const QList<QSslCertificate>& certificates);

} // namespace UpdateNetwork
