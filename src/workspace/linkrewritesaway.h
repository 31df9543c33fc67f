#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

#include "documents/documenttextjob.h"
#include "documents/markdowndocument.h"

// The rename link rewrites a long open document with unsaved edits takes, one after
// another in the order they came: each one's link edits are found, and the text they
// give put together, on a pool thread from a snapshot of the document's text
// (DocumentTextJob), and the document takes them on the window's thread only while it
// still holds the text read (VaultFileOperations::takeRewrite, the same edits through
// MarkdownDocument::rewriteLinks as from the window's thread). A text edited meanwhile
// is read again; after a few such rounds (keys typed without a pause into a very long
// note) the edits are found on the window's thread, once, so that the rewrite ends.
// Main thread only.
class LinkRewritesAway : public QObject {
    Q_OBJECT
public:
    // From this length of text on, a rewrite is taken away from the window's thread.
    static constexpr qsizetype awayLength = qsizetype(1) << 20;
    // Texts read again before the edits are found on the window's thread.
    static constexpr int roundsAway = 4;

    struct Rewrite {
        std::shared_ptr<const MarkdownDocument::LinkRewrite> links;
        // The checksum of the file written and its text (see takeRewrite), while the
        // document still stands on that file when it takes the links.
        std::optional<QString> fileChecksum;
        QString fileText;
    };

    // The document's queue; null while it has none.
    static LinkRewritesAway* find(const MarkdownDocument& document);
    // Queues the rewrite. The document keeps its links for its saves at once (a save
    // meanwhile writes the new links), and stands on the file written.
    static void append(MarkdownDocument& document, Rewrite rewrite);
    // Rewrites queued or under way.
    bool isBusy() const { return !m_queue.empty(); }

private:
    explicit LinkRewritesAway(MarkdownDocument& document);
    void runFront();
    void take(const QList<TextEdit>& edits, const QString& result);

    MarkdownDocument& m_document;
    DocumentTextJob m_job;
    std::deque<Rewrite> m_queue;
    int m_rounds = 0;
};
