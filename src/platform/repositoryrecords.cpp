/*
 * Turns the JSON of a workspace tree listing into records, working from the outside in: the
 * response's "workspaces" array goes folder by folder through RepositoryFolder::fromJson, which
 * decodes its own "documents" the same way. The record readers collect the members through a
 * JsonReader and ask ok() before the record is handed out, so a half-filled record is not
 * returned. A failure in a nested document is passed up into the folder's reader and fails the
 * folder too.
 */
#include "repositoryrecords.h"

#include "foundation/uuidtext.h"

// Only presence is tested, not content: a remoteId that is present but empty still wins over a
// documentId. A document that was not made by fromJson and names neither id gives an empty text,
// as fallbackId is filled only there.
QString RepositoryTreeDocument::id() const
{
    if (remoteId)
        return *remoteId;
    if (documentId)
        return *documentId;
    return fallbackId;
}

JsonResult<RepositoryTreeDocument> RepositoryTreeDocument::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("RepositoryTreeDocument: expected an object")});
    JsonReader r(value, QStringLiteral("RepositoryTreeDocument"));
    RepositoryTreeDocument d;
    d.remoteId = r.optString(QStringLiteral("remoteId"));
    d.documentId = r.optString(QStringLiteral("documentId"));
    d.title = r.string(QStringLiteral("title"));
    d.documentPath = r.optString(QStringLiteral("documentPath"));
    d.checksum = r.optString(QStringLiteral("checksum"));
    d.revisionId = r.optString(QStringLiteral("revisionId"));
    d.lastModified = r.optString(QStringLiteral("lastModified"));
    d.format = r.optString(QStringLiteral("format"));
    d.conflictStatus = r.optString(QStringLiteral("conflictStatus"));
    if (!r.ok())
        return std::unexpected(r.error());
    // Comes after the ok() check, so a UUID is made only for a document that is really returned.
    // As it is random and equality compares all members, reading the same id-less JSON twice gives
    // two unequal documents.
    if (!d.remoteId && !d.documentId)
        d.fallbackId = UuidText::format(UuidText::random());
    return d;
}

JsonResult<RepositoryFolder> RepositoryFolder::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("RepositoryFolder: expected an object")});
    JsonReader r(value, QStringLiteral("RepositoryFolder"));
    RepositoryFolder f;
    f.id = r.string(QStringLiteral("id"));
    f.name = r.string(QStringLiteral("name"));
    f.path = r.string(QStringLiteral("path"));
    f.documentCount = r.integer(QStringLiteral("documentCount"));
    f.syncEnabled = r.boolean(QStringLiteral("syncEnabled"));
    f.lastSyncAt = r.optString(QStringLiteral("lastSyncAt"));
    f.visibility = r.optString(QStringLiteral("visibility"));
    f.ownerEmail = r.optString(QStringLiteral("ownerEmail"));
    f.ownerName = r.optString(QStringLiteral("ownerName"));
    f.groupName = r.optString(QStringLiteral("groupName"));
    f.permission = r.optString(QStringLiteral("permission"));
    f.canRead = r.optBoolean(QStringLiteral("canRead"));
    f.canWrite = r.optBoolean(QStringLiteral("canWrite"));
    f.canDelete = r.optBoolean(QStringLiteral("canDelete"));
    f.isOwner = r.optBoolean(QStringLiteral("isOwner"));
    f.teamRole = r.optString(QStringLiteral("teamRole"));
    f.softLockEnabled = r.optBoolean(QStringLiteral("softLockEnabled"));
    f.memberLimitSource = r.optString(QStringLiteral("memberLimitSource"));
    // Without "documents" the member stays nullopt, while an empty array gives a present, empty
    // list. Callers can so tell a folder listed without its documents from one that has none.
    if (const auto documents = r.optArray(QStringLiteral("documents"))) {
        auto decoded =
            Json::decodeArray<RepositoryTreeDocument>(QJsonValue(*documents), &RepositoryTreeDocument::fromJson);
        // The nested error goes into the folder's own reader under the key's name, and the ok()
        // check below then rejects the folder.
        if (!decoded)
            r.fail(QStringLiteral("\"documents\": %1").arg(decoded.error().message));
        else
            f.documents = *decoded;
    }
    if (!r.ok())
        return std::unexpected(r.error());
    return f;
}

JsonResult<QList<RepositoryFolder>> RepositoryFolder::listFromTreeResponse(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("RepositoryTreeResponse: expected an object")});
    JsonReader r(value, QStringLiteral("RepositoryTreeResponse"));
    const QJsonArray workspaces = r.array(QStringLiteral("workspaces"));
    // Asked before the folders are decoded, so that a missing or mistyped "workspaces" is reported
    // as a failure and not taken for an account without workspaces.
    if (!r.ok())
        return std::unexpected(r.error());
    return Json::decodeArray<RepositoryFolder>(QJsonValue(workspaces), &RepositoryFolder::fromJson);
}
