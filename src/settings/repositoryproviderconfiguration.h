#pragma once

#include <QJsonValue>
#include <QString>

#include "externalgitprovider.h"
#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"

// How the user reaches one Git provider. Identified by its provider.
struct RepositoryProviderConfiguration {
    ExternalGitProvider provider = ExternalGitProvider::github;
    QString serverURL; // as the user typed it; connect to sanitizedServerURL()
    QString username; // empty when none
    bool useSSH = false;
    bool isEnabled = false;

    QString id() const { return rawValue(provider); }

    // The server address to connect to: serverURL without surrounding white space and
    // line breaks and without one trailing "/"; the provider's default when blank.
    QString sanitizedServerURL() const;

    OrderedJson toJson() const;
    static JsonResult<RepositoryProviderConfiguration> fromJson(const QJsonValue& value);

    bool operator==(const RepositoryProviderConfiguration& other) const;
};
