#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "documentwritejob.h"

#include "documents/markdowndocument.h"
#include "documents/vaultnoteref.h"

class WorkspaceTabList;

// The current document of a window between disk and its tab: reading files for tabs,
// saving with the test for changes made on disk by someone else, reloading, and
// recording edits of the text and the title; with the window's dirty, loading and
// conflict flags. It follows the current document's changes and passes them on.
// Failures are announced through failed(), with the text the window shows. Every flag
// change is announced with the new value, also when the value stays the same. Main
// thread only; the tabs must outlive it.
class DocumentSession : public QObject {
    Q_OBJECT
public:
    explicit DocumentSession(const WorkspaceTabList& tabs, QObject* parent = nullptr);
    // Waits for a save that still runs: its file is written whole.
    ~DocumentSession() override;

    // The window has edits that were not saved.
    bool isDirty() const { return m_isDirty; }
    void setIsDirty(bool dirty);
    // True while a file is read into a tab.
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    // The last save found the file changed on disk and wrote nothing.
    bool externalChangeConflict() const { return m_externalChangeConflict; }
    void setExternalChangeConflict(bool conflict);

    // Follows the tabs' current document from now on instead of the one before.
    void followCurrentDocument();

    // The document of the file at path (made absolute), or none after announcing why
    // (German texts); a missing file also leaves the recent documents.
    std::optional<std::shared_ptr<MarkdownDocument>> readForLoading(const QString& path);
    // The note's document, or none after announcing "Failed to open note: " and why.
    std::optional<std::shared_ptr<MarkdownDocument>> readNote(const VaultNoteRef& ref);
    // readForLoading in two steps, for a file read elsewhere (on a pool thread): the
    // checks before the read (the absolute path when they pass, else none after
    // announcing why), and the document of what the read gave (else none after
    // announcing why, as readForLoading or readNote would).
    std::optional<QString> checkBeforeLoading(const QString& path);
    enum class ReadKind { file, note };
    std::optional<std::shared_ptr<MarkdownDocument>>
    documentOfRead(const QString& path, std::expected<MarkdownDocument::FileText, FileError> read, ReadKind kind);
    // Writes the current document atomically as UTF-8 to target, or to its own file
    // without one. Unless forced, a save to its own file first checks that the file
    // still holds the text last read or written; when it does not (other text, not
    // readable as UTF-8, not a regular file any more) nothing is written and
    // externalChangeConflict is set. A missing file is simply written again. A
    // template-bound document gets its "template_id" and meta block first. Whether the
    // document was written; a failure leaves it modified.
    bool save(const std::optional<QString>& target, bool forceOverwrite);
    // The same save, with the disk check, the encoding and the write on a pool thread
    // for a text of at least backgroundSaveLength() units (a shorter one is saved at
    // once): `done` hears on the main thread whether it was written and where. The
    // text saved is the one of the moment the save was asked for (with the template's id
    // and meta block laid in once the disk check passed, and the links a rename rewrote
    // in the document meanwhile, MarkdownDocument::linkRewrites); an edit made meanwhile
    // is not in the file and leaves the document modified. A save asked for while one
    // runs, or held back, waits its turn.
    using SaveDone = std::function<void(bool saved, const QString& path)>;
    void saveInBackground(const std::optional<QString>& target, bool forceOverwrite, SaveDone done);
    // The same for a document of another tab (one a column of the split shows): written
    // to its own file; a change on disk is then a failure, as the question about it
    // concerns the current document.
    void saveInBackground(const std::shared_ptr<MarkdownDocument>& document, SaveDone done);
    // Whether a save runs (its disk work on a pool thread) or waits; savesEnded() tells
    // when the last of them has ended.
    bool isSaving() const { return m_running.has_value(); }
    // The file the save that runs writes (absolute), whose document may be gone already;
    // savingChanged() tells when it changes.
    const std::optional<QString>& fileBeingSaved() const { return m_savingPath; }
    // When the save that runs ends, if it writes `path` (absolute): a read of the file
    // meanwhile could take the text that the save is about to replace, even once the
    // save's document is closed.
    std::optional<QFuture<void>> saveEndOf(const QString& path) const;
    // Waits for the saves that run or wait, and finishes them (their `done` is heard);
    // a save held back (setSaveHold) is let go first, after its hold was waited for.
    void finishPendingSaves();
    // Holds back the saves of files that another part of the window rewrites meanwhile:
    // a save whose file `holds` names waits in line (isSaving() stays false) until
    // releaseHeldSaves() is called, so that it takes the text of that moment and finds
    // the file as its document knows it. `finish` ends every hold at once (it may wait
    // for work on other threads), for a save that cannot wait.
    void setSaveHold(std::function<bool(const QString& path)> holds, std::function<void()> finish);
    void releaseHeldSaves();
    // Waits for the file write of the save that runs, if it is writing, without finishing
    // the save: for an owner that goes, before it touches the file itself.
    void waitForRunningWrite();
    static constexpr qsizetype defaultBackgroundSaveLength = qsizetype(1) << 20;
    qsizetype backgroundSaveLength() const { return m_backgroundSaveLength; }
    void setBackgroundSaveLength(qsizetype units) { m_backgroundSaveLength = units; }
    // Replaces the current document's text with its file's, now clean. Whether it did.
    bool reloadFromDisk();
    // The document takes the text its file holds now (read as `file`), clean again: the
    // text, a fresh last-modified time and the file's checksum.
    static void takeFileText(MarkdownDocument& document, const MarkdownDocument::FileText& file);
    // The editor's text: stored, the document modified, the window dirty.
    void updateContent(const QString& text);
    // Renames the current document in memory; the file is not touched.
    void updateTitle(const QString& title);

signals:
    void isDirtyChanged(bool dirty);
    void isLoadingChanged(bool loading);
    void externalChangeConflictChanged(bool conflict);
    void failed(const QString& message);
    // Of the followed document: any published field changed; its text changed; its
    // title or its file changed.
    void documentStateChanged();
    void contentChanged();
    void nameChanged();
    // No save runs or waits any more.
    void savesEnded();
    // A save began or ended.
    void savingChanged();

private:
    struct Written {
        DocumentWriteJob::Result result;
        // The text written, when the rename's link edits changed the one taken.
        std::optional<QString> linksRewritten;
    };
    // The document's state when a save was asked for: what it writes.
    struct AskedState {
        MarkdownDocument::ContentSnapshot content;
        quint64 contentRevision = 0;
        std::optional<DocumentTemplateMetadata> templateMetadata;
        QString title;
    };
    static AskedState askedState(const MarkdownDocument& document);
    struct DiskCheck {
        bool diskCopyDiffers = false;
        // The text of the save binds a template: its id and meta block go in first.
        bool bindsTemplate = false;
        // The text put together to look for the binding, when its head did not answer;
        // written as it is when the document has not changed since.
        std::optional<QString> text;
    };
    // A save on its way: first the file is compared with the text last read or written
    // (when asked), then the text taken when its turn came is written.
    struct PendingSave {
        std::weak_ptr<MarkdownDocument> document;
        QString path;
        std::optional<QString> knownChecksum;
        bool inBackground = false;
        SaveDone done;
        // What is written, and the document's state it was taken from.
        MarkdownDocument::ContentSnapshot content;
        quint64 contentRevision = 0;
        std::optional<DocumentTemplateMetadata> templateMetadata;
        QString title;
        // The rename's link edits the text is written through.
        QList<std::shared_ptr<const MarkdownDocument::LinkRewrite>> linkRewrites;
        QFuture<DiskCheck> diskCheck;
        bool writing = false;
        QFuture<Written> written;
        quint64 serial = 0;
        // Finished when the save ends, written or not.
        std::shared_ptr<QPromise<void>> ended;
    };
    struct QueuedSave {
        // The document asked to be saved: the current one when it was asked, whichever
        // is current when its turn comes.
        std::weak_ptr<MarkdownDocument> document;
        std::optional<QString> target;
        bool forceOverwrite = false;
        bool inBackground = false;
        SaveDone done;
        std::optional<AskedState> asked;
    };
    static void bindTemplateBeforeSave(MarkdownDocument& document);
    // Puts a save in line; it starts at once when none runs.
    void queueSave(QueuedSave save);
    // Starts the saves in line, unless the next one is held back (and not `unheld`).
    void startNextSave(bool unheld = false);
    // The file a save in line writes (absolute); none when it has nothing to write.
    std::optional<QString> pathOf(const QueuedSave& save) const;
    template <class T>
    void whenFinished(const QFuture<T>& future, std::function<void()> next);
    // The steps of the running save after its disk work; they ask for more disk work
    // or end the save.
    void afterDiskCheck(quint64 serial);
    void afterWrite(quint64 serial);
    void endRunningSave(bool saved);
    // Lets the texts go on a pool thread when one of them is long (what only they held is
    // handed back to the system there).
    void letGoAway(QList<MarkdownDocument::ContentSnapshot> texts) const;
    // Waits for the running save's disk work of this moment and goes on with it.
    void stepRunningSave();
    bool isCurrent(const MarkdownDocument* document) const;

    const WorkspaceTabList& m_tabs;
    bool m_isDirty = false;
    bool m_isLoading = false;
    bool m_externalChangeConflict = false;
    // Holds the connections to the followed document.
    std::unique_ptr<QObject> m_following;
    std::optional<PendingSave> m_running;
    std::optional<QString> m_savingPath; // of m_running, known before its text is taken
    QList<QueuedSave> m_queued;
    std::function<bool(const QString& path)> m_holdsSave;
    std::function<void()> m_finishHolds;
    quint64 m_saveSerial = 0;
    qsizetype m_backgroundSaveLength = defaultBackgroundSaveLength;
};
