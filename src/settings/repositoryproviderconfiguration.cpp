/*
 * Turns a provider configuration into JSON and back, compares two of them, and derives the address
 * to connect to. The JSON carries serverURL exactly as held; cleaning happens only in
 * sanitizedServerURL(), so the typed text survives saving.
 */
#include "repositoryproviderconfiguration.h"

#include "foundation/recordequality.h"
#include "foundation/textrules.h"

QString RepositoryProviderConfiguration::sanitizedServerURL() const
{
    // Trimming comes before the slash test, so a "/" followed by a line break is still found at
    // the end.
    QString url = TextRules::trimmedWhitespaceAndNewlines(serverURL);
    if (url.isEmpty())
        return ExternalGitProviders::defaultServerURL(provider);
    if (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

OrderedJson RepositoryProviderConfiguration::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("provider"), rawValue(provider));
    o.insert(QStringLiteral("serverURL"), serverURL);
    o.insert(QStringLiteral("username"), username);
    o.insert(QStringLiteral("useSSH"), useSSH);
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    return o;
}

JsonResult<RepositoryProviderConfiguration> RepositoryProviderConfiguration::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("RepositoryProviderConfiguration"));
    RepositoryProviderConfiguration c;
    c.provider = r.enumeration<ExternalGitProvider>(QStringLiteral("provider"));
    c.serverURL = r.string(QStringLiteral("serverURL"));
    c.username = r.string(QStringLiteral("username"));
    c.useSSH = r.boolean(QStringLiteral("useSSH"));
    c.isEnabled = r.boolean(QStringLiteral("isEnabled"));
    if (!r.ok())
        return std::unexpected(r.error());
    return c;
}

bool RepositoryProviderConfiguration::operator==(const RepositoryProviderConfiguration& other) const
{
    using RecordEquality::sameText;
    // Written out member by member, so a new member must be added here too.
    return provider == other.provider && sameText(serverURL, other.serverURL) && sameText(username, other.username)
        && useSSH == other.useSSH && isEnabled == other.isEnabled;
}
