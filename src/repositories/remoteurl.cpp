#include "remoteurl.h"

#include <QRegularExpression>
#include <QUrl>

#include "http/httpaccess.h"

namespace RemoteUrl {

namespace {

const QRegularExpression& schemeForm()
{
    // scheme, then the authority up to the first "/", "?" or "#".
    static const QRegularExpression re(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)"));
    return re;
}

} // namespace

std::optional<Endpoint> endpoint(const QString& remote)
{
    const QString text = remote.trimmed();
    if (const QRegularExpressionMatch m = schemeForm().match(text); m.hasMatch()) {
        const QUrl url(text, QUrl::StrictMode);
        // A text with a scheme ends here either way. It must not fall through to the scp-like
        // pattern, which would take the scheme for a host.
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        return Endpoint{m.captured(1).toLower(), url.host().toLower(), url.port(-1)};
    }
    // scp-like: [user@]host:path, where no "/" comes before the ":".
    static const QRegularExpression scp(QStringLiteral("^(?:[^@/:\\s]+@)?([^@/:\\s\\[\\]]+):(?!//)"));
    // What follows the colon is a path, so no port is read: "git@host:22/r.git" names the host
    // "host" and the path "22/r.git".
    if (const QRegularExpressionMatch m = scp.match(text); m.hasMatch())
        return Endpoint{QStringLiteral("ssh"), m.captured(1).toLower(), -1};
    return std::nullopt;
}

bool hasPassword(const QString& remote)
{
    const QRegularExpressionMatch m = schemeForm().match(remote.trimmed());
    if (!m.hasMatch())
        return false;
    const QString authority = m.captured(2);
    const qsizetype at = authority.lastIndexOf(u'@');
    return at >= 0 && authority.left(at).contains(u':');
}

bool hasCredentials(const QString& remote)
{
    if (hasPassword(remote))
        return true;
    const QRegularExpressionMatch m = schemeForm().match(remote.trimmed());
    if (!m.hasMatch() || !m.captured(2).contains(u'@'))
        return false;
    const QString scheme = m.captured(1).toLower();
    return scheme != u"ssh" && scheme != u"git+ssh" && scheme != u"ssh+git";
}

QString redacted(const QString& text)
{
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/?#@\\s]+@"));
    QString result = text;
    result.replace(userInfo, QStringLiteral("\\1***@"));
    return result;
}

bool isLoopbackHost(const QString& host)
{
    return HttpHost::isLoopback(host);
}

bool carriesCredentials(const Endpoint& endpoint)
{
    if (endpoint.scheme == u"https")
        return true;
    return endpoint.scheme == u"http" && isLoopbackHost(endpoint.host);
}

bool hostMatches(const QString& host, const QString& serverHost)
{
    if (host.isEmpty() || serverHost.isEmpty())
        return false;
    const QString h = host.toLower();
    const QString s = serverHost.toLower();
    return h == s || h.endsWith(u'.' + s);
}

int effectivePort(const Endpoint& endpoint)
{
    if (endpoint.port >= 0)
        return endpoint.port;
    if (endpoint.scheme == u"https")
        return 443;
    if (endpoint.scheme == u"http")
        return 80;
    // Reached by ssh and other schemes without a named port; callers must expect -1.
    return -1;
}

QString origin(const Endpoint& endpoint)
{
    QUrl url;
    url.setScheme(endpoint.scheme);
    url.setHost(endpoint.host);
    if (endpoint.port >= 0)
        url.setPort(endpoint.port);
    url.setPath(QStringLiteral("/"));
    return url.toString(QUrl::FullyEncoded);
}

} // namespace RemoteUrl
