#include "updatenetwork.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {

QList<QSslCertificate>& extraCertificates()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}

} // namespace

QNetworkAccessManager& UpdateNetwork::manager()
{
    static auto* manager = new QNetworkAccessManager;
    return *manager;
}

bool UpdateNetwork::isSecureAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

void UpdateNetwork::prepare(QNetworkRequest& request)
{
    if (!extraCertificates().isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extraCertificates());
        request.setSslConfiguration(tls);
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
}

void UpdateNetwork::setAdditionalCaCertificatesForTesting(const QList<QSslCertificate>& certificates)
{
    extraCertificates() = certificates;
    // Connections made under the former trust must not be reused.
    manager().clearConnectionCache();
}
