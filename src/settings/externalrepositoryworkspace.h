#pragma once

#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

#include "externalgitprovider.h"
#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/timestamp.h"

// A local Git working copy registered with the application. Identified by id.
struct ExternalRepositoryWorkspace {
    QUuid id;
    ExternalGitProvider provider = ExternalGitProvider::github;
    QString name;
    QString localPath;
    QString remoteURL;
    QString currentBranch; // when the status was last read
    bool isDirty = false; // when the status was last read
    std::optional<Timestamp> lastStatusCheck;
    std::optional<QString> lastError;

    OrderedJson toJson() const;
    static JsonResult<ExternalRepositoryWorkspace> fromJson(const QJsonValue& value);

    bool operator==(const ExternalRepositoryWorkspace& other) const;
};
