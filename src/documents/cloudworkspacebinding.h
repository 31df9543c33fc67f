#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/timestamp.h"

// A document's link to a document of a cloud workspace. The cloud features fill and
// read it; the document only stores, copies and compares it.
struct CloudWorkspaceBinding {
    QString repositoryID; // id of the cloud workspace (repository)
    QString documentPath; // path of the document inside that workspace
    std::optional<QString> revisionID; // last known revision on the platform
    std::optional<QString> permission; // the user's permission as the platform reports it
    bool softLockEnabled = false; // whether edits take a soft lock
    std::optional<QString> lockToken; // token of the lock currently held
    std::optional<Timestamp> lockExpiresAt;

    bool operator==(const CloudWorkspaceBinding& other) const;

    // Keys are the field names in field order; optional fields only when present.
    OrderedJson toJson() const;
    // "repositoryID", "documentPath" and "softLockEnabled" are required.
    static JsonResult<CloudWorkspaceBinding> fromJson(const QJsonValue& value);
};
