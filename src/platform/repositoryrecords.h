#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "foundation/jsonreader.h"

// Cloud workspaces ("repositories" on the wire) as the platform lists them. Read after
// snake-case member names have been converted (PlatformJson::convertKeys), so
// "document_count" and "documentCount" read alike. Time stamps and the opaque texts
// are carried as the platform sends them.

// One document of a workspace in the tree listing.
struct RepositoryTreeDocument {
    std::optional<QString> remoteId;
    std::optional<QString> documentId;
    QString title;
    std::optional<QString> documentPath;
    std::optional<QString> checksum;
    std::optional<QString> revisionId;
    std::optional<QString> lastModified;
    std::optional<QString> format;
    std::optional<QString> conflictStatus;

    // The identity made when the document was read, for a document that names neither
    // id: a random UUID text, made once so that the document keeps it however often it
    // is asked for.
    QString fallbackId;

    // remoteId, else documentId, else fallbackId.
    QString id() const;

    bool operator==(const RepositoryTreeDocument&) const = default;
    static JsonResult<RepositoryTreeDocument> fromJson(const QJsonValue& value);
};

// One workspace. Identified by id.
struct RepositoryFolder {
    QString id;
    QString name;
    QString path;
    qint64 documentCount = 0;
    bool syncEnabled = false;
    std::optional<QString> lastSyncAt;
    std::optional<QString> visibility;
    std::optional<QString> ownerEmail;
    std::optional<QString> ownerName;
    std::optional<QString> groupName;
    std::optional<QString> permission;
    std::optional<bool> canRead;
    std::optional<bool> canWrite;
    std::optional<bool> canDelete;
    std::optional<bool> isOwner;
    std::optional<QString> teamRole;
    std::optional<bool> softLockEnabled;
    std::optional<QString> memberLimitSource;
    std::optional<QList<RepositoryTreeDocument>> documents;

    bool operator==(const RepositoryFolder&) const = default;
    static JsonResult<RepositoryFolder> fromJson(const QJsonValue& value);
    // The body of a tree listing: {"workspaces": [...]}.
    static JsonResult<QList<RepositoryFolder>> listFromTreeResponse(const QJsonValue& value);
};
