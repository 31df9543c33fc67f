/*
 * Holds the one access object and the extra certificates that update requests share. prepare
 * copies the certificate list into the request, so a changed list reaches only requests prepared
 * afterwards.
 */
#include "updatenetwork.h"

#include "http/httpaccess.h"

namespace {

QList<QByteArray>& extraCertificates()
{
    static QList<QByteArray> certificates;
    return certificates;
}

} // namespace

HttpAccess& UpdateNetwork::access()
{
    // Created on first use and never deleted, so it stays valid during static destruction at exit.
    static auto* access = new HttpAccess;
    return *access;
}

bool UpdateNetwork::isSecureAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

void UpdateNetwork::prepare(HttpRequest& request)
{
    request.additionalCaCertificates = extraCertificates();
    request.redirects = HttpRequest::Redirects::noLessSafe;
}

void UpdateNetwork::setAdditionalCaCertificatesForTesting(const QList<QByteArray>& certificates)
{
    extraCertificates() = certificates;
    // Connections made under the former trust must not be reused.
    access().clearConnectionCache();
}
