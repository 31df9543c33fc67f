#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "foundation/orderedjson.h"
#include "platformfailure.h"

class MarkdownDocument;

// The platform's version of a document, as a 409 reply of the upload gives it.
struct CloudDocument {
    QString remoteId;
    QString title;
    QString content;
    QString lastModified;
    QString checksum;

    bool operator==(const CloudDocument&) const = default;
};

// The outcome of one document upload.
struct SyncResult {
    bool synced = false;
    std::optional<QString> remoteId;
    bool conflict = false;
    std::optional<QString> serverTimestamp;
    std::optional<CloudDocument> serverVersion; // with a conflict only

    bool operator==(const SyncResult&) const = default;
};

// The wire form of "/sync/upload".
namespace DocumentUpload {

// {"documentId", "title", "content", "checksum", "lastModified", "format"}, then
// "repositoryId", "documentPath", "revisionId" and "lockToken" from the document's
// workspace binding, each only when present. "format" is always "markdown".
OrderedJson requestBody(const MarkdownDocument& document);

// The result of the final reply: 200 reads the stored upload, 409 the conflict with the
// platform's version, 403 the platform's message (else featureNotAvailable); any other
// status is serverError. A body that does not read is the reader's failure.
PlatformResult<SyncResult> readReply(int status, const QByteArray& body);

} // namespace DocumentUpload
