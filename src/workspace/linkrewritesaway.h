#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

#include "documents/documenttextjob.h"
#include "documents/markdowndocument.h"
#include "documents/textedit.h"

// The one path by which the rename link rewrites reach an open document's text: its queue
// of them, taken one after another in the order the renames came, so that a later rename's
// links are found in the text an earlier one left (a rename of A to B, then of B to C,
// ends on C whatever was read where). Each rewrite's link edits are found in the document's
// text as it stands when the rewrite's turn comes: for a long text on a pool thread from a
// snapshot of it (DocumentTextJob), with the text they give put together there too, for a
// short one on the window's thread. The document takes them through
// VaultFileOperations::takeRewrite (the same edits through MarkdownDocument::rewriteLinks)
// only while it still holds the text read.
//
// A long text edited while it was read is not read again whole: the edits it took meanwhile
// are known (the document's offered and range edits), so the link edits found are moved
// over them and only the lines they touched are read again, on the window's thread. Only
// a text set anew meanwhile (a reload) is read again on the pool.
// Main thread only.
class LinkRewritesAway : public QObject {
    Q_OBJECT
public:
    // From this length of text on, a rewrite's links are found away from the window's thread.
    static constexpr qsizetype awayLength = qsizetype(1) << 20;

    struct Rewrite {
        std::shared_ptr<const MarkdownDocument::LinkRewrite> links;
        // The checksum of the file written and its text (see takeRewrite), while the
        // document still stands on that file when it takes the links.
        std::optional<QString> fileChecksum;
        QString fileText;
        // The rename wrote the note's file (its links were found in the text read from it).
        // False for links only the document's unsaved text holds: the file, and so the
        // document's clean text, stay as they were.
        bool fileRewritten = true;
        // The edits found already for the document's text of this content revision (and
        // the text they give, when at hand): taken as they are while the document still
        // holds that text when the rewrite's turn comes.
        std::optional<quint64> foundAt;
        QList<TextEdit> found;
        QString result;
    };

    // The document's queue; null while it has none.
    static LinkRewritesAway* find(const MarkdownDocument& document);
    // Queues the rewrite, and takes it at once when nothing waits before it and its edits
    // are at hand or quickly found. The document keeps its links for its saves at once (a
    // save meanwhile writes the new links), and stands on the file written.
    static void append(MarkdownDocument& document, Rewrite rewrite);
    // Rewrites queued or under way.
    bool isBusy() const { return !m_queue.empty(); }

private:
    explicit LinkRewritesAway(MarkdownDocument& document);
    // Takes the rewrites in order, until one must be read on a pool thread.
    void takeInOrder();
    void readFrontAway();
    // The edits found for the text of `revision` moved over what the document took since,
    // with the lines those changes touched read again; none when a change is not known.
    std::optional<QList<TextEdit>> rebased(const QList<TextEdit>& edits, quint64 revision) const;
    void noteContentChange();
    void take(QList<TextEdit> edits, QString result);

    MarkdownDocument& m_document;
    DocumentTextJob m_job;
    std::deque<Rewrite> m_queue;
    bool m_taking = false;
    // The document's changes while a read runs, each with the revision it made and its
    // edits (in the offsets of the text before it); none for a change that is not known.
    struct Change {
        quint64 revision = 0;
        std::optional<QList<TextEdit>> edits;
    };
    QList<Change> m_changes;
    quint64 m_seenRevision = 0;
    QMetaObject::Connection m_watch;
};
