#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include "externalgitprovider.h"
#include "externalrepositoryworkspace.h"
#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/rawvalue.h"
#include "repositoryproviderconfiguration.h"

// Where repositories come from: the web platform's cloud repositories, or Git
// repositories on external servers.
enum class RepositoryAccessMode { tessaramind, externalGit };

QString rawValue(RepositoryAccessMode mode);
template <>
const QList<RepositoryAccessMode>& allCases<RepositoryAccessMode>();

// How the user works with repositories; kept in the settings record.
struct RepositorySettings {
    RepositoryAccessMode preferredMode = RepositoryAccessMode::tessaramind;
    QString defaultExternalCloneRoot; // folder under which new clones are placed
    // Only the first entry of a provider is consulted.
    QList<RepositoryProviderConfiguration> providerConfigurations;
    QList<ExternalRepositoryWorkspace> workspaces; // in the user's order

    // Fresh defaults, computed on every call: cloud mode, clones under
    // "<Documents>/Quillmere Repositories", one configuration per provider (only GitHub
    // enabled), no workspaces.
    static RepositorySettings defaultSettings();

    // The first stored configuration of the provider, else a new default one (enabled
    // for GitHub only). Never adds anything to the settings.
    RepositoryProviderConfiguration configuration(ExternalGitProvider provider) const;

    OrderedJson toJson() const;
    static JsonResult<RepositorySettings> fromJson(const QJsonValue& value);

    bool operator==(const RepositorySettings& other) const;
};
