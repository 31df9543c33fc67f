#pragma once

#include <QString>
#include <QUuid>

#include "platform/documentupload.h"

class MarkdownDocument;

// A conflict the platform reported for one upload: the local text as it was sent, and the
// platform's version that came back with the conflict. Shown by the conflict sheet.
struct PendingSyncConflict {
    QUuid id;
    // The local document's id as upper-case UUID text without braces.
    QString documentId;
    QString documentTitle;
    QString myContent;
    // MarkdownDocument::checksum of myContent.
    QString myVersion;
    QString serverContent;
    QString serverVersion;
    // The server's last-modified text exactly as the platform sent it.
    QString serverLastModified;

    bool operator==(const PendingSyncConflict&) const = default;

    // A new record (with a fresh id) from the local document and the platform's version.
    static PendingSyncConflict make(const MarkdownDocument& document, const CloudDocument& server);
    // A document's id in the form the sync keys documents by.
    static QString documentKey(const QUuid& documentID);
};
