/*
 * Turns a Git provider value into its raw name, default server address and interface texts. The
 * raw name ties the parts together: the workspace record writes it to JSON, and two of the text
 * functions splice it into a string-table key, so changing one affects stored data and key lookup
 * alike.
 */
#include "externalgitprovider.h"

#include "l10n.h"

QString rawValue(ExternalGitProvider provider)
{
    switch (provider) {
    case ExternalGitProvider::github: return QStringLiteral("github");
    case ExternalGitProvider::gitea: return QStringLiteral("gitea");
    case ExternalGitProvider::bitbucket: return QStringLiteral("bitbucket");
    case ExternalGitProvider::gitbucket: return QStringLiteral("gitbucket");
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so
    // compiler switch warnings can point at an enumerator added without a name.
    return {};
}

template <>
const QList<ExternalGitProvider>& allCases<ExternalGitProvider>()
{
    static const QList<ExternalGitProvider> cases = {ExternalGitProvider::github, ExternalGitProvider::gitea,
                                                     ExternalGitProvider::bitbucket, ExternalGitProvider::gitbucket};
    return cases;
}

namespace ExternalGitProviders {

QString defaultServerURL(ExternalGitProvider provider)
{
    switch (provider) {
    case ExternalGitProvider::github: return QStringLiteral("https://github.com");
    case ExternalGitProvider::gitea: return QStringLiteral("https://gitea.example.com");
    case ExternalGitProvider::bitbucket: return QStringLiteral("https://bitbucket.org");
    case ExternalGitProvider::gitbucket: return QStringLiteral("https://gitbucket.example.com");
    }
    return {};
}

QString shortDescription(ExternalGitProvider provider)
{
    // For gitea the key becomes "services.repository.provider.gitea.short_description"; a new
    // provider therefore needs table entries under its raw name.
    return L10n::f(QStringLiteral("services.repository.provider.%1.short_description").arg(rawValue(provider)));
}

QString tokenFieldLabel(ExternalGitProvider provider)
{
    // Bitbucket has a label of its own; the other three share the default key.
    if (provider == ExternalGitProvider::bitbucket)
        return L10n::f(QStringLiteral("services.repository.provider.bitbucket.token_label"));
    return L10n::f(QStringLiteral("services.repository.provider.default_token_label"));
}

QString authHelpText(ExternalGitProvider provider)
{
    return L10n::f(QStringLiteral("services.repository.provider.%1.auth_help").arg(rawValue(provider)));
}

} // namespace ExternalGitProviders
