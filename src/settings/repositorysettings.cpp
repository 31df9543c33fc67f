/*
 * Builds, looks up, saves and loads the user's repository settings. Defaults come from two local
 * helpers, one for a provider's configuration and one for the clone folder; the lookup shares the
 * first. Saving nests the JSON of each configuration and workspace inside the settings object, and
 * loading reverses this in two stages: the outer fields first, then the elements of both lists.
 */
#include "repositorysettings.h"

#include "foundation/recordequality.h"

#include <QDir>
#include <QStandardPaths>

QString rawValue(RepositoryAccessMode mode)
{
    // These texts are what toJson() writes as preferredMode, so changing one changes the stored
    // form.
    switch (mode) {
    case RepositoryAccessMode::tessaramind: return QStringLiteral("Tessaramind");
    case RepositoryAccessMode::externalGit: return QStringLiteral("External Git");
    }
    // Reached only by a value outside the enumerators; the result is then a null string.
    return {};
}

template <>
const QList<RepositoryAccessMode>& allCases<RepositoryAccessMode>()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A new enumerator has to be added here by hand.
    static const QList<RepositoryAccessMode> cases = {RepositoryAccessMode::tessaramind,
                                                      RepositoryAccessMode::externalGit};
    return cases;
}

namespace {

RepositoryProviderConfiguration defaultConfiguration(ExternalGitProvider provider)
{
    RepositoryProviderConfiguration c;
    c.provider = provider;
    c.serverURL = ExternalGitProviders::defaultServerURL(provider);
    c.username = QString();
    c.useSSH = false;
    c.isEnabled = provider == ExternalGitProvider::github;
    return c;
}

QString defaultCloneRoot()
{
    const QString folderName = QStringLiteral("Quillmere Repositories");
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    // Qt may report no documents location; the path is then put together from the home folder.
    if (!documents.isEmpty() && !documents.first().isEmpty())
        return QDir(documents.first()).filePath(folderName);
    return QDir::homePath() + QStringLiteral("/Documents/") + folderName;
}

} // namespace

RepositorySettings RepositorySettings::defaultSettings()
{
    RepositorySettings s;
    s.preferredMode = RepositoryAccessMode::tessaramind;
    s.defaultExternalCloneRoot = defaultCloneRoot();
    for (const ExternalGitProvider provider : allCases<ExternalGitProvider>())
        s.providerConfigurations.append(defaultConfiguration(provider));
    return s;
}

RepositoryProviderConfiguration RepositorySettings::configuration(ExternalGitProvider provider) const
{
    for (const RepositoryProviderConfiguration& c : providerConfigurations)
        if (c.provider == provider)
            return c;
    // The same helper fills defaultSettings(), so a provider absent from the list looks just as it
    // would in fresh settings.
    return defaultConfiguration(provider);
}

OrderedJson RepositorySettings::toJson() const
{
    OrderedJson configurations = OrderedJson::array();
    for (const RepositoryProviderConfiguration& c : providerConfigurations)
        configurations.append(c.toJson());
    OrderedJson workspaceList = OrderedJson::array();
    for (const ExternalRepositoryWorkspace& w : workspaces)
        workspaceList.append(w.toJson());

    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("preferredMode"), rawValue(preferredMode));
    o.insert(QStringLiteral("defaultExternalCloneRoot"), defaultExternalCloneRoot);
    o.insert(QStringLiteral("providerConfigurations"), std::move(configurations));
    o.insert(QStringLiteral("workspaces"), std::move(workspaceList));
    return o;
}

JsonResult<RepositorySettings> RepositorySettings::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("RepositorySettings"));
    RepositorySettings s;
    s.preferredMode = r.enumeration<RepositoryAccessMode>(QStringLiteral("preferredMode"));
    s.defaultExternalCloneRoot = r.string(QStringLiteral("defaultExternalCloneRoot"));
    const QJsonArray configurations = r.array(QStringLiteral("providerConfigurations"));
    const QJsonArray workspaceList = r.array(QStringLiteral("workspaces"));
    // The two arrays are used only after this check, since a failed read leaves nothing worth
    // decoding.
    if (!r.ok())
        return std::unexpected(r.error());

    // One bad element fails the whole load instead of being dropped. The prefix names the list, so
    // the message reads: RepositorySettings: "providerConfigurations": followed by the element's
    // own error.
    auto decodedConfigurations =
        Json::decodeArray<RepositoryProviderConfiguration>(configurations, &RepositoryProviderConfiguration::fromJson);
    if (!decodedConfigurations)
        return std::unexpected(JsonError{QStringLiteral("RepositorySettings: \"providerConfigurations\": ")
                                         + decodedConfigurations.error().message});
    auto decodedWorkspaces =
        Json::decodeArray<ExternalRepositoryWorkspace>(workspaceList, &ExternalRepositoryWorkspace::fromJson);
    if (!decodedWorkspaces)
        return std::unexpected(
            JsonError{QStringLiteral("RepositorySettings: \"workspaces\": ") + decodedWorkspaces.error().message});
    // Both lists have decoded by now, so moving them out of their results is valid.
    s.providerConfigurations = std::move(*decodedConfigurations);
    s.workspaces = std::move(*decodedWorkspaces);
    return s;
}

bool RepositorySettings::operator==(const RepositorySettings& other) const
{
    // The lists compare element by element in order, so the same configurations in another order
    // make the settings unequal.
    return preferredMode == other.preferredMode
        && RecordEquality::sameText(defaultExternalCloneRoot, other.defaultExternalCloneRoot)
        && providerConfigurations == other.providerConfigurations && workspaces == other.workspaces;
}
