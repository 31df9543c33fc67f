/*
 * Builds the JSON body of a document upload and turns the HTTP reply into a SyncResult or a
 * failure. The status is judged before the body, so JSON is parsed for 200 and 409 only. The
 * status also decides which shape the body must have. The namespace keeps no state between a
 * request and its reply.
 */
#include "documentupload.h"

#include "documents/markdowndocument.h"
#include "foundation/uuidtext.h"
#include "platformjson.h"
#include "settings/l10n.h"

namespace DocumentUpload {

OrderedJson requestBody(const MarkdownDocument& document)
{
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("documentId"), UuidText::format(document.id()));
    body.insert(QStringLiteral("title"), document.title());
    body.insert(QStringLiteral("content"), document.content());
    // Computed from the same content that is sent above; the two must stay in step if the content
    // is ever changed before sending.
    body.insert(QStringLiteral("checksum"), MarkdownDocument::checksum(document.content()));
    // Converted to UTC first because the Z in the format is a literal, not a computed offset.
    // Fractions are dropped: 14:30:05.700 at two hours ahead of UTC is sent as 12:30:05Z.
    body.insert(QStringLiteral("lastModified"),
                document.lastModified().toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
    body.insert(QStringLiteral("format"), QStringLiteral("markdown"));
    // A document without a binding sends none of the four keys. With one, the repository and path
    // are always sent, the revision and lock token only when set.
    if (const auto& binding = document.workspaceBinding()) {
        body.insert(QStringLiteral("repositoryId"), binding->repositoryID);
        body.insert(QStringLiteral("documentPath"), binding->documentPath);
        body.insertIfPresent(QStringLiteral("revisionId"), binding->revisionID);
        body.insertIfPresent(QStringLiteral("lockToken"), binding->lockToken);
    }
    return body;
}

namespace {

JsonResult<CloudDocument> readCloudDocument(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("CloudDocumentData: expected an object")});
    JsonReader r(value, QStringLiteral("CloudDocumentData"));
    // Each of the five strings is required; one failed read makes the whole record an error at the
    // check below.
    CloudDocument d;
    d.remoteId = r.string(QStringLiteral("remoteId"));
    d.title = r.string(QStringLiteral("title"));
    d.content = r.string(QStringLiteral("content"));
    d.lastModified = r.string(QStringLiteral("lastModified"));
    d.checksum = r.string(QStringLiteral("checksum"));
    if (!r.ok())
        return std::unexpected(r.error());
    return d;
}

} // namespace

PlatformResult<SyncResult> readReply(int status, const QByteArray& body)
{
    // Comes before the general status check, which would otherwise turn a 403 into a plain server
    // error and lose the platform's message.
    if (status == 403)
        return std::unexpected(
            PlatformFailure(TessaramindError::fromErrorBody(body, TessaramindError::featureNotAvailable())));
    if (status != 200 && status != 409)
        return std::unexpected(PlatformFailure(TessaramindError::serverError()));
    const auto parsed = PlatformJson::parseConverted(body);
    if (!parsed)
        return std::unexpected(PlatformFailure::decoding(parsed.error().message));
    if (!parsed->isObject())
        return std::unexpected(
            PlatformFailure::decoding(L10n::f(QStringLiteral("services.tessaramindservice.reply_not_an_object"))));
    SyncResult result;
    // A 200 fills the flags from the body and leaves serverVersion empty, even if the body reports
    // a conflict.
    if (status == 200) {
        JsonReader r(*parsed, QStringLiteral("SyncUploadResponse"));
        result.synced = r.boolean(QStringLiteral("synced"));
        result.remoteId = r.string(QStringLiteral("remoteId"));
        result.conflict = r.boolean(QStringLiteral("conflict"));
        result.serverTimestamp = r.string(QStringLiteral("serverTimestamp"));
        if (!r.ok())
            return std::unexpected(PlatformFailure::decoding(r.error().message));
        return result;
    }
    // 409: the reply's own flags are read (they must be there) but do not count.
    JsonReader r(*parsed, QStringLiteral("SyncConflictResponse"));
    r.boolean(QStringLiteral("synced"));
    r.boolean(QStringLiteral("conflict"));
    const CloudDocument server = r.record<CloudDocument>(QStringLiteral("serverVersion"), &readCloudDocument);
    if (!r.ok())
        return std::unexpected(PlatformFailure::decoding(r.error().message));
    // Set from the status, not from the body: a 409 that says synced true still gives synced false
    // and conflict true. remoteId and serverTimestamp stay empty here; the remote id is found
    // inside serverVersion.
    result.synced = false;
    result.conflict = true;
    result.serverVersion = server;
    return result;
}

} // namespace DocumentUpload
