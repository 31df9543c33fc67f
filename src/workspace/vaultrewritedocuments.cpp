// The window's documents and saves while links are rewritten, for VaultFileOperations:
// which files the documents show (and a save writes), which the rewrite in the background
// leaves to be rewritten with them; the new links taken by a document that shows a note
// rewritten meanwhile, or whose note was rewritten with it, or whose unsaved text holds
// links its file does not; and the wait for the window's saves before a note a save
// writes is rewritten.

#include "vaultfileoperations.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <utility>

#include "documents/markdowndocument.h"
#include "linkrewritesaway.h"
#include "pathform.h"
#include "shownfiles.h"
#include "workspacetablist.h"

bool VaultFileOperations::isSaving() const
{
    return m_window.isSaving && m_window.isSaving();
}

void VaultFileOperations::whenSavesEnd(std::function<void()> then)
{
    if (!isSaving()) {
        then();
        return;
    }
    m_afterSaves.push_back(std::move(then));
}

void VaultFileOperations::savingChanged()
{
    if (!m_shownFiles.isEmpty())
        watchShownFiles();
}

void VaultFileOperations::readsEnded()
{
    // The reads that ran when a rewrite ended have all been shown.
    for (const std::shared_ptr<ShownFiles>& files : std::exchange(m_lingering, {}))
        unwatchShownFiles(files);
}

void VaultFileOperations::savesEnded()
{
    if (m_afterSaves.empty() || isSaving())
        return;
    for (std::function<void()>& then : std::exchange(m_afterSaves, {}))
        then();
}

std::shared_ptr<ShownFiles> VaultFileOperations::watchShownFiles(std::shared_ptr<ShownFiles> files)
{
    m_shownFiles.append(files);
    watchShownFiles();
    return files;
}

void VaultFileOperations::unwatchShownFiles(const std::shared_ptr<ShownFiles>& files)
{
    m_shownFiles.removeAll(files);
    watchShownFiles();
}

void VaultFileOperations::watchShownFiles()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_shownFilesWatch))
        disconnect(connection);
    m_shownFilesWatch.clear();
    if (m_shownFiles.isEmpty())
        return;
    // A document that saves under another name, or follows a rename, shows another file.
    const QList<std::shared_ptr<MarkdownDocument>> documents = m_tabs.documents();
    QList<QString> files;
    for (const std::shared_ptr<MarkdownDocument>& document : documents) {
        if (const std::optional<QString>& file = document->fileURL())
            files.append(*file);
        m_shownFilesWatch.append(
            connect(document.get(), &MarkdownDocument::fileURLChanged, this, [this] { watchShownFiles(); }));
    }
    // A file a save writes is left alone as one a document shows, also once its document
    // has gone: the save would write over the rewrite.
    if (m_window.fileBeingSaved) {
        if (const std::optional<QString> saving = m_window.fileBeingSaved())
            files.append(*saving);
    }
    for (const std::shared_ptr<ShownFiles>& shown : std::as_const(m_shownFiles)) {
        // A document that read its note before the rewrite wrote it, and shows it only
        // now, takes the same links at once: before anything can save its text over the
        // file's.
        const QHash<QString, ShownFiles::Rewritten> rewritten = shown->set(files);
        for (auto it = rewritten.cbegin(); it != rewritten.cend(); ++it) {
            for (const std::shared_ptr<MarkdownDocument>& document : documents) {
                // In turn after the rewrites it waits for still (the document stands on
                // the file written at once: no later pass here takes them again).
                if (document->fileURL() == it.key() && document->lastKnownDiskChecksum() == it->before)
                    LinkRewritesAway::append(*document, {it->rewrite, it->after});
            }
        }
    }
}

void VaultFileOperations::takeRewrite(MarkdownDocument& document, const QList<TextEdit>& edits,
                                      const std::shared_ptr<const MarkdownDocument::LinkRewrite>& links,
                                      const std::optional<QString>& fileChecksum, const QString& result,
                                      const QString& fileText, bool fileRewritten)
{
    // As edits of its text, each link its own (the editor keeps the user's typing and
    // caret, and takes the links into its history: no undo brings the old ones back, and
    // no save writes them, MarkdownDocument::rewriteLinks); one that was in step with the
    // file stays so, and unsaved edits are kept (a later save writes them with the new
    // links, without a conflict over the rewrite).
    const bool modified = document.isModified();
    // A text that holds none of the links may have held them before, in its editors'
    // undo histories: they take the new links all the same.
    if (edits.isEmpty())
        document.offerLinkRewriteToHistories(links);
    if (!edits.isEmpty() && document.rewriteLinks(edits, links, result)) {
        // The file holds the new links too: an unmodified document is as clean as
        // before; for one with edits, its clean text is the file's now, when that is at
        // hand (an undo back to it is no unsaved change), else no earlier text is the
        // file's any more. Links only the unsaved text held leave the file, and the
        // clean text, as they were (an unmodified document holding them was saved
        // meanwhile, through them).
        if (!modified)
            document.markClean();
        else if (fileRewritten && fileChecksum && !fileText.isEmpty())
            document.markClean(MarkdownDocument::ContentSnapshot{fileText, {}}, MarkdownDocument::noRevision,
                               document.templateMetadata());
        else if (fileRewritten)
            document.forgetCleanState();
    }
    if (fileChecksum)
        document.setLastKnownDiskChecksum(*fileChecksum);
}

void VaultFileOperations::applyRewritten(const Rewrite& rewrite, const QList<Rewritten>& rewritten,
                                         OpenDocuments documentsHold)
{
    // The open documents, whose texts follow the files they show, with their files'
    // paths in the form the notes carry, and the files they lead to (a document opened
    // through a link shows the file the link leads to).
    const QList<std::shared_ptr<MarkdownDocument>> documents = m_tabs.documents();
    QStringList documentFiles;
    QStringList shownFiles;
    for (const std::shared_ptr<MarkdownDocument>& document : documents) {
        documentFiles << (document->fileURL() ? PathForm::of(*document->fileURL()) : QString());
        shownFiles << (document->fileURL() ? QFileInfo(*document->fileURL()).canonicalFilePath() : QString());
    }

    for (const Rewritten& result : rewritten) {
        // An open document of the note gets the same links, as an edit of its text (the
        // editor keeps the user's typing and its undo history, and no undo brings the old
        // links back); one that was in step with the
        // file stays so, and unsaved edits are kept (a later save writes them with the
        // new links, without a conflict over the rewrite).
        const QString noteFile = PathForm::of(result.note.absolutePath);
        for (qsizetype i = 0; i < documents.size(); ++i) {
            const std::shared_ptr<MarkdownDocument>& document = documents[i];
            const std::optional<QString>& file = document->fileURL();
            if (!file
                || (*file != result.note.absolutePath && *file != result.file && documentFiles[i] != noteFile
                    && documentFiles[i] != result.file && shownFiles[i] != result.file))
                continue;
            // The document stands on the text that was rewritten: read or saved before the
            // file was rewritten, and not saved since.
            const bool onTextRead = document->lastKnownDiskChecksum() == result.diskChecksum;
            // One that read the file once it was rewritten holds the new links already.
            if (!onTextRead && document->lastKnownDiskChecksum() == result.newChecksum)
                continue;
            // One that read the rewritten file, or saved over it, holds the new links
            // already; rewriting them again could turn them to other notes.
            if (documentsHold == OpenDocuments::mayHoldTheRewrite && !onTextRead)
                continue;
            // A document on the text read, with no edit of its own since, holds that text:
            // the file's edits are its own.
            const bool holdsTextRead = onTextRead && !document->isModified() && !document->differsFromCleanState();
            const std::shared_ptr<const MarkdownDocument::LinkRewrite> links = rewrite.editsOf(result.note);
            const std::optional<QString> fileChecksum =
                onTextRead ? std::optional<QString>(result.newChecksum) : std::nullopt;
            // In turn after the rewrites the document waits for still (the note's queue):
            // the edits found in the file's text while the document still holds that
            // text, else found in its text (a long one away from the window).
            LinkRewritesAway::Rewrite queued{links, fileChecksum, onTextRead ? result.text : QString()};
            if (holdsTextRead) {
                queued.foundAt = document->contentRevision();
                queued.found = result.edits;
                queued.result = result.text;
            }
            LinkRewritesAway::append(*document, std::move(queued));
        }
    }
}

void VaultFileOperations::rewriteUnsavedLinks(const Rewrite& rewrite, const QList<VaultNoteRef>& notes,
                                              const RewriteResult& result)
{
    if (rewrite.unusable || rewrite.isCancelled())
        return;
    // The files written (their documents took the new links with them) or left with
    // links to the old name.
    QSet<QString> handled;
    for (const Rewritten& each : result.written) {
        handled.insert(each.file);
        handled.insert(QFileInfo(each.note.absolutePath).canonicalFilePath());
    }
    for (const QList<VaultNoteRef>* left : {&result.unfinished, &result.leftToDocuments}) {
        for (const VaultNoteRef& note : *left)
            handled.insert(QFileInfo(note.absolutePath).canonicalFilePath());
    }
    // The note each file is rewritten as: the one listed at the file's own path before
    // one whose path leads to it through a link, as the files themselves are.
    QHash<QString, VaultNoteRef> noteOfFile;
    for (const VaultNoteRef& note : notes) {
        const QString file = QFileInfo(note.absolutePath).canonicalFilePath();
        if (!file.isEmpty() && !handled.contains(file) && (file == note.absolutePath || !noteOfFile.contains(file)))
            noteOfFile.insert(file, note);
    }
    if (noteOfFile.isEmpty())
        return;
    // A document in step with its file holds the file's links, which needed no rewrite.
    // One with unsaved edits may hold links its file does not (typed, or undone back to,
    // since its last save): they name the renamed note as much as the file's would, and
    // a later save would write them to the old name. The file is as it was, so the text
    // it holds stays the document's clean one.
    // One whose text holds none (typed and undone, say) may hold them in its editors' undo
    // histories, which take the new links all the same.
    // In turn after the rewrites the document waits for still, found in its text as it
    // stands then (a long one away from the window).
    for (const std::shared_ptr<MarkdownDocument>& document : m_tabs.documents()) {
        const std::optional<QString>& file = document->fileURL();
        if (!file)
            continue;
        const auto note = noteOfFile.constFind(QFileInfo(*file).canonicalFilePath());
        if (note == noteOfFile.cend())
            continue;
        LinkRewritesAway::Rewrite queued{rewrite.editsOf(*note)};
        queued.fileRewritten = false;
        LinkRewritesAway::append(*document, std::move(queued));
    }
}
