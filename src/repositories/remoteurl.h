#pragma once

#include <QString>
#include <optional>

// Rules for the remote URLs of Git working copies: what host a remote names, whether a
// credential may travel to it, and how a URL is shown without its user information.
namespace RemoteUrl {

// Where a remote lives. The scheme is "ssh" for the scp-like form "user@host:path".
struct Endpoint {
    QString scheme; // lower case
    QString host; // lower case, without brackets for IPv6
    int port = -1; // -1 when the URL names none
};

// The endpoint of "scheme://[userinfo@]host[:port]/..." or "[user@]host:path"; nothing
// for a text that names no host (a plain path, an empty text).
std::optional<Endpoint> endpoint(const QString& remote);

// Whether the remote carries a password in its user information ("https://user:pw@host").
// Such a remote is refused: the token field is the place for a secret.
bool hasPassword(const QString& remote);

// Whether the remote carries a credential: a password in any URL, or any user information
// at all in a URL whose scheme is not an SSH one ("https://TOKEN@host/r.git"). The user of
// an SSH remote ("ssh://git@host/r", "git@host:r") is a login name, not a secret.
bool hasCredentials(const QString& remote);

// The text with the user information of every URL in it ("scheme://userinfo@") replaced
// by "***", for every text that is shown or logged.
QString redacted(const QString& text);

// "localhost", 127.0.0.0/8 and ::1.
bool isLoopbackHost(const QString& host);

// Whether a credential may be sent to the endpoint: https, or plain http to this machine.
bool carriesCredentials(const Endpoint& endpoint);

// Whether host is serverHost itself or one of its subdomains ("api.github.com" for
// "github.com"; never "github.com.example.net" or "evilgithub.com").
bool hostMatches(const QString& host, const QString& serverHost);

// The effective port: the named one, else 443 for https and 80 for http.
int effectivePort(const Endpoint& endpoint);

// "scheme://host[:port]/": the prefix that scopes a git configuration value to one server.
QString origin(const Endpoint& endpoint);

} // namespace RemoteUrl
