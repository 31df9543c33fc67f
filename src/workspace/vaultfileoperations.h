#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "documents/markdowndocument.h"
#include "documents/vaultnoteref.h"
#include "documents/workspacetab.h"
#include "foundation/fileerror.h"
#include "linkrewriter.h"
#include "renamejournal.h"
#include "vault/canceltoken.h"
#include "vault/vaultdescriptor.h"
#include "vault/vaultservice.h"

class SearchIndex;
class ShownFiles;
class VaultSession;
class WorkspaceTabList;

// Notes and folders of a window's vault: creating, renaming and deleting them with the
// vault service, keeping the window's tabs and open documents on the files they show,
// rewriting the wikilinks that named a note after it was renamed, and following
// wikilinks. Which note a link names is the vault's one LinkResolver's answer.
//
// After a rename, exactly the links (and links to a heading) that named the renamed
// note and would name it no more are rewritten, to the shortest target that names it
// again, the renamed note's own links to itself included; a link that named another
// note and would name the renamed one now is rewritten to a target that keeps naming
// its note (LinkRewriter). The notes looked at are those the backlink index names as
// linking to one of the note's names (and those that earlier rewrites of this window
// wrote, which a reload may not have indexed yet), and every other note whose cached
// search text may hold one of them (links to a heading, links past the head of a very
// large note), each written atomically. A renamed folder takes its notes along: the
// links that named one of them by a path through the folder are rewritten in the form
// they were written ("[[Folder/Note#Heading|text]]" to "[[New/Note#Heading|text]]"),
// links by name stay. The notes of open documents are rewritten first, on a pool
// thread, and their documents take the new links as edits once their files hold them;
// meanwhile a save of such a note waits (holdsSaveOf), so that a document never meets a
// rewrite of its file halfway. The others are then read and rewritten in the background,
// one rename after the other, while the window goes on. A note is written only while its file still holds
// the text that was read, and whatever another program writes to it at any moment of the
// write is kept (SafeFileOps::replaceFileHolding; one changed meanwhile, by a save or
// another program, is read again). It is not written once a document shows it, or a save
// of the window writes it: such a note is rewritten with its document when the rewrite
// ends, once no save of the window runs any more. A document that read a note before
// the rewrite replaced it and shows it only after takes the same links as it is shown,
// so that it never saves the old links over the new ones. The vault's index is reloaded
// when the rewrite ends. Each
// operation reloads the vault's index after it changed the vault. An open document
// follows its file whatever spelling of the path it was opened by (through a link to
// the vault folder or to a folder above it): paths are compared in canonical form
// (PathForm), and a document that follows a rename takes the canonical path.
//
// Each rename is kept in the vault's record of renames in progress (RenameJournal) until
// its links are rewritten. A note that cannot be rewritten (a failed write, a note gone
// with its folder) does not stop the others; when the rewrite ends, one message through
// failed() names the notes that still link to the old name (the first three, then how
// many more), and the rename stays in the record. Renames the record holds (left by a
// failure, a crash or a kill) are finished in the background when their vault opens
// next: the renamed note keeps its new name and the notes not rewritten yet are. A rename
// whose notes the vault's list lacks (a lazy tree lists none, an index may be under way)
// is rewritten the same way at once, from a scan of the vault's folder. A rename that
// cannot be recorded is rewritten all the same, and failed() says that a stop midway
// would leave links to the old name. A record whose last line a crash cut short is
// finished without that line (RenameJournal). A record that does not read or check
// otherwise (changed, naming a place outside the vault) finishes nothing: failed() names
// the rename and the notes that may still link to the old name (found by looking at the
// vault's notes as the rename would, else the notes the record names that do not hold
// their rewritten text), and the record goes. A window that closes while recorded
// renames are finished stops that work between two notes and leaves it to the next open.
//
// A name is one name that a link can hold (NoteNameRule): a name that holds "/", a
// control character or a character a link cannot hold ("#", "|", "[", "]", "^"), or is
// "." or "..", is refused, and so is an empty new name for a rename; nothing is touched
// then, and the message says why. Every failure is announced through failed() after its
// prefix in the interface language ("Failed to create note: " and so on). Main thread
// only; the session and the tabs must outlive it.
class VaultFileOperations : public QObject {
    Q_OBJECT
public:
    // What the operations ask of the window beyond its vault and its tabs.
    struct Window {
        std::function<void()> createNewDocument; // a new untitled document in a new tab
        // Shown as a preview; `shown` runs once it is (a long note is read first).
        std::function<void(const VaultNoteRef&, std::function<void()> shown)> openNote;
        std::function<void(const WorkspaceTab&)> closeTab; // unasked; an untitled tab replaces the last
        std::function<void(const QString&)> renameDocument; // the current document, in memory only
        std::function<void()> refreshDerivedState;
        // Whether a save of the window's runs or waits; savesEnded() is to be called
        // (queued) each time the last of them ended. Waits for the file write of a save
        // that runs, without finishing the save, for a window that goes.
        std::function<bool()> isSaving;
        std::function<void()> waitForSaveWrites;
        // The file the save that runs writes, whose document may be gone already;
        // savingChanged() is to be called (at once) when it changes.
        std::function<std::optional<QString>()> fileBeingSaved;
        // Whether a file is being read on a pool thread for a tab; readsEnded() is to be
        // called each time the last of them ended, once its document is shown.
        std::function<bool()> isReading;
    };

    VaultFileOperations(VaultSession& vault, WorkspaceTabList& tabs, Window window, QObject* parent = nullptr);
    // Waits for the rewrite under way and does those still waiting, without a window. A
    // finishing of recorded renames is stopped, not waited for: the next open of the
    // vault finishes them.
    ~VaultFileOperations() override;

    // Creates a note (without a vault a new untitled document in a tab) and shows it as a
    // preview.
    void createNote(const QString& name, const std::optional<QString>& parentRelativePath);
    void createFolder(const QString& name, const std::optional<QString>& parentRelativePath);
    // Renames the active tab's note file and rewrites the links to it; without a vault
    // note only the document's title changes (the document is then modified).
    void renameActiveDocument(const QString& newName);
    // Renames a note; the tabs that show it follow, links are rewritten.
    void renameNote(const VaultNoteRef& note, const QString& newName);
    // Deletes the note and closes its tab without asking (the caller asks).
    void deleteNote(const VaultNoteRef& note);
    // Renames a folder; the tabs of the notes inside it move with it, and links written as
    // a path through the folder are rewritten as those of a renamed note are.
    void renameFolder(const QString& relativePath, const QString& newName);
    // Deletes a folder with everything in it and closes the tabs of its notes.
    void deleteFolder(const QString& relativePath);
    // Opens the vault note a wikilink written in the file fromFile names (the current
    // document's file when none is given; LinkResolver), else creates it: a name at the
    // vault root, a path ("Folder/Note") at that path below the vault folder, its folders
    // made as needed (each must pass as a folder's name). A note the vault's list lacks
    // is found on disk first (LinkedNoteFinder): at the place the link names, at once,
    // and where the list may lack notes (a lazy tree, an index under way or stopped at
    // the file limit) by a scan of the vault in the background, after which the note is
    // opened or created; a link followed meanwhile, or another vault, drops that result.
    // Without a vault nothing changes and failed() says that links need one. A target
    // with a fragment ("Note#Heading", "Note#^block", "#Heading" within the note of
    // fromFile) announces where the fragment leads in the opened note
    // (LinkFragment::locate) through linkFragmentReached().
    void openWikilink(const QString& target, const std::optional<QString>& fromFile = std::nullopt);

    // Whether links are being rewritten in the background (or wait to be).
    bool isRewritingLinks() const
    {
        return m_rewriteRunning || !m_pendingRewrites.empty() || m_recoveryWanted || m_recoveryRunning;
    }
    // The window's saves have ended: a rewrite that waited for them goes on.
    void savesEnded();
    // A save of the window began or ended: a note it writes is left to be rewritten
    // after it, as one a document shows.
    void savingChanged();
    void readsEnded();
    // Whether a save of the file at path is to wait: its note is one an open document
    // shows, whose links are being rewritten on a pool thread. A save that ran meanwhile
    // would meet the rewritten file as a change made elsewhere, or write the old links
    // over the new ones; it goes once shownNotesRewritten() is heard, with the new links.
    bool holdsSaveOf(const QString& path) const;
    // Waits for the rewrite of the notes open documents show, and gives the documents
    // its links now: for a save that cannot wait (closing, quitting).
    void finishShownRewrite();

    // Called with each note's path on the thread that reads it for a rewrite of links,
    // just before it is read; none by default. For tests.
    using NoteReadHook = std::function<void(const QString& path)>;
    static void setNoteReadHookForTesting(NoteReadHook hook);
    // The steps of a rename of a note or folder: its record written, just before the
    // move; the move made, before any link is rewritten.
    enum class RenameStep { recorded, moved };
    // Called on the main thread at each step; none by default. For tests.
    using RenameStepHook = std::function<void(RenameStep step)>;
    static void setRenameStepHookForTesting(RenameStepHook hook);
    // Called on the thread that finishes recorded renames, just before it scans the
    // vault; none by default. For tests.
    using RecoveryScanHook = std::function<void()>;
    static void setRecoveryScanHookForTesting(RecoveryScanHook hook);

signals:
    void failed(const QString& message);
    // A rewrite of the links to a renamed note has ended: its notes are written.
    void linksRewritten();
    // The notes open documents showed have been rewritten and their documents took the
    // new links: the saves held back for them may go.
    void shownNotesRewritten();
    // A followed link's fragment leads to location (UTF-16 units) in the document.
    void linkFragmentReached(const std::shared_ptr<MarkdownDocument>& document, qsizetype location);

private:
    // Each open document's queue of rewrites, which takes them in order (takeRewrite).
    friend class LinkRewritesAway;

    // The links of one rename to rewrite.
    struct Rewrite {
        QUuid vaultId;
        QString root; // the vault folder, canonical
        std::shared_ptr<const LinkRewriter> links;
        // The relative paths of the renamed notes before the rename, by their paths after it.
        QHash<QString, QString> oldPaths;
        QList<VaultNoteRef> notes; // to look at, in the order of the vault's notes, the renamed ones at their new places
        // Of notes, those read whatever the search cache holds (absolute paths): the
        // ones the backlink index names, earlier rewrites were given, or documents show,
        // and the renamed note. One of them that cannot be read keeps links to rewrite.
        QSet<QString> linking;
        // Of linking, those named before the open documents joined them: by the backlink
        // index, earlier rewrites, or as a renamed note.
        QSet<QString> named;
        // The others are read only when the search cache does not rule them out: its
        // text of the note's current version, when whole, holds none of these (folded as
        // the cache folds texts). Without a cache every note is read.
        QList<QByteArray> probes;
        SearchIndex* searchIndex = nullptr;
        // The rename's entry in the vault's record of renames in progress (none when it
        // could not be recorded), and what the user renamed, for the message.
        QString journalId;
        QString name;
        // Notes an earlier run of this rename wrote or was about to write, by relative
        // path: one that holds its text from after is left as it is.
        QHash<QString, RenameJournal::NoteState> recorded;
        // A rename whose record does not read or check: nothing is written, and the notes
        // that would be come back as unfinished, for the message (the record's problem).
        std::optional<RenameJournal::Problem> unusable;
        // Stops the rewrite before its next note (a finishing of recorded renames whose
        // window goes); none: it runs to its end.
        std::shared_ptr<CancelToken> cancel;
        bool isCancelled() const { return cancel && cancel->isCancelled(); }

        // The text of note with its links rewritten.
        QString rewritten(const VaultNoteRef& note, const QString& text) const;
        // The same as the edits of its link targets (LinkRewriter::edits).
        QList<TextEdit> edits(const VaultNoteRef& note, QStringView text) const;
        // edits() of the note as a function of the text alone, for any thread.
        std::shared_ptr<const MarkdownDocument::LinkRewrite> editsOf(const VaultNoteRef& note) const;
    };
    // What rewriting one note gave.
    struct Rewritten {
        VaultNoteRef note;
        QString file; // canonical
        QString diskChecksum; // of the text read
        QString newChecksum; // of the text written
        // The edits that made the text written of the text read.
        QList<TextEdit> edits;
        // The text written, kept for the document of a note a document showed (which
        // takes it instead of putting it together again); empty otherwise.
        QString text;
    };
    // What rewriting notes gave: the notes written, and those that still hold links to
    // rewrite, with the reason of the first of them. A rewrite in the background leaves
    // the notes that documents came to show meanwhile to be rewritten with them. Where
    // another program's text of a note could not go back in its place, it is kept beside
    // the note: the note, and the path of the file that keeps it.
    struct RewriteResult {
        QList<Rewritten> written;
        QList<VaultNoteRef> unfinished;
        QString reason;
        QList<VaultNoteRef> leftToDocuments;
        QList<std::pair<VaultNoteRef, QString>> kept;
        void append(RewriteResult other);
    };
    // The key under which the held file of a note's replace is named
    // (SafeFileOps::heldTemporaryNames): the rename's record and the note's relative path.
    static QString heldKey(const QString& journalId, const QString& relativePath);
    // Tells of the texts kept beside their notes, each by the name of the file that keeps it.
    void reportKept(const RewriteResult& result);
    // A rename made by this window that the vault's notes may not show yet: its notes
    // (one, or those of a folder), each before and after.
    struct PendingRename {
        struct Move {
            QString oldRelativePath;
            QString oldAbsolutePath;
            VaultNoteRef renamed;
        };
        QList<Move> moves;
    };
    // Each note is replaced only while its file holds the text that was read: one changed
    // meanwhile is read and rewritten again, and one that `leaveShown` names just before
    // it would be replaced is left to be rewritten with its document.
    // With keepTexts, each note written keeps its new text (Rewritten::text).
    static RewriteResult rewriteNotes(const Rewrite& rewrite, const QList<VaultNoteRef>& notes,
                                      ShownFiles* leaveShown = nullptr, bool keepTexts = false);
    // The notes result left to documents are rewritten here; what that gave.
    static RewriteResult rewriteLeftNotes(const Rewrite& rewrite, RewriteResult& result);
    // A rename's entry in the vault's record of renames in progress, written before the
    // move it describes (each name a note's move tries replaces the one before), so that
    // a crash at any point leaves the rename to be finished or dropped the next time the
    // vault opens. While this run works on it, the next open of the vault here leaves
    // it alone.
    struct RenameRecord {
        QString root; // the vault folder, canonical; empty: not recorded
        RenameJournal::Entry entry;
        bool written = false;
        QString failure; // why it could not be written
    };
    RenameRecord startRenameRecord(bool folder, const QString& relativePath, const QString& name);
    // Writes the entry for a move about to be made; a failure is logged and kept in the
    // record, whose rename is then rewritten without one and reported.
    static VaultService::BeforeMove recordMove(RenameRecord& record);
    // The rename was not made, or has no links to rewrite: it leaves the record.
    static void dropRenameRecord(const RenameRecord& record);
    // Rewrites the links of the recorded rename: first the notes documents show, the
    // others in the background.
    void queueRewrite(Rewrite rewrite, const RenameRecord& record);
    void startNextRewrite();
    // The notes of the running rewrite that open documents showed when it began have
    // been rewritten on a pool thread: their documents take the new links (only the
    // edits, on this thread), and the other notes are rewritten in the background.
    void endShownRewrite(RewriteResult hereResult);
    // The notes no document showed when the rewrite began, in the background; hereResult
    // is what rewriting the shown ones gave.
    void rewriteInBackground(Rewrite rewrite, QList<VaultNoteRef> background, RewriteResult hereResult);
    // Runs `then` now when no save of the window runs, else once the saves have ended.
    bool isSaving() const;
    void whenSavesEnd(std::function<void()> then);
    // What the open documents of rewritten notes may hold: the text from before the
    // rewrite (they showed their notes while these were rewritten here), or, for notes
    // rewritten in the background, also text read or saved once the file was rewritten,
    // whose links are new already.
    enum class OpenDocuments { showedTheirNotes, mayHoldTheRewrite };
    void applyRewritten(const Rewrite& rewrite, const QList<Rewritten>& rewritten,
                        OpenDocuments documents = OpenDocuments::mayHoldTheRewrite);
    // The open documents with unsaved edits of `notes` whose files held no link to
    // rewrite (result wrote none there and left none): their own text may, and takes the
    // new links as an edit.
    void rewriteUnsavedLinks(const Rewrite& rewrite, const QList<VaultNoteRef>& notes, const RewriteResult& result);
    // Keeps m_shownFiles on the files the documents show, while a rewrite runs; a document
    // that comes to show a note the rewrite wrote, with the text from before, takes the
    // new links at once.
    std::shared_ptr<ShownFiles> watchShownFiles(std::shared_ptr<ShownFiles> files);
    void unwatchShownFiles(const std::shared_ptr<ShownFiles>& files);
    void watchShownFiles();
    // The document takes the rewritten links, as edits of its text (one change, each link
    // an edit of its own); fileChecksum, when given, is that of its file now.
    // The text the edits give may be given (put together on a pool thread), and for a
    // document with edits of its own whose clean text was the file's, the file's text now.
    // `links` (what gives the edits of a text of the note) stays with the document for its
    // saves and its editors' histories (MarkdownDocument::rewriteLinks). `fileRewritten`
    // false: the links are only in the document's unsaved text, the file was left as it
    // was, and so is the document's clean text. Called by the document's queue of
    // rewrites (LinkRewritesAway), in turn.
    static void takeRewrite(MarkdownDocument& document, const QList<TextEdit>& edits,
                            const std::shared_ptr<const MarkdownDocument::LinkRewrite>& links,
                            const std::optional<QString>& fileChecksum, const QString& result = QString(),
                            const QString& fileText = QString(), bool fileRewritten = true);
    // The notes of result not rewritten because a later rename of this window moved them
    // meanwhile are rewritten where they are now.
    void followLaterRenames(const Rewrite& rewrite, RewriteResult& result);
    // The rename's links are rewritten as far as they could be: it leaves the record, or
    // one message names the notes that still link to the old name.
    void endRewrite(const Rewrite& rewrite, const RewriteResult& result);
    // The first few names, then how many more.
    static QString namedList(const QStringList& names);
    // Tells that the rename could not be recorded: its links are rewritten all the same.
    void reportUnrecorded(const RenameRecord& record);
    // Tells which rename a record that does not read or check was of and which notes may
    // still link to the old name (those of `notes`; with none, that notes may, unless the
    // vault's notes were looked at for them); nothing is finished from it.
    void reportUnusableRecord(const QString& name, RenameJournal::Problem problem, const QList<VaultNoteRef>& notes);
    // Whether the notes that may still link to the old name can be found for a record with
    // a problem, by a run of its rename over every note of the vault that only looks: what
    // it renamed can be read, written as places below the vault folder.
    static bool canFindStillLinking(const RenameJournal::Entry& entry);
    // The links of a rename whose notes the vault's notes do not list are rewritten as
    // those of a recorded rename are finished: from a scan of the vault's folder (one that
    // could not be recorded as well, without its record).
    void rewriteFromDisk(const RenameRecord& record);
    // The note of a folder's note moved to relativePath below root: the same note, its id
    // following the path when the path is its id.
    static VaultNoteRef movedNote(const VaultNoteRef& note, const QString& root, const QString& relativePath);
    // The renames that the vault's record holds from a run that ended before their links
    // were all rewritten (or from a rewrite that failed) are finished, in the background.
    void finishRecordedRenames();
    struct Recovered {
        Rewrite rewrite;
        RewriteResult result;
    };
    // Of entries, those named in unrecorded are renames without a record, rewritten
    // without one; those with a problem are only looked at, for the notes that still link
    // to the old name. A note a document shows (leaveShown) is left to be rewritten with
    // it. A cancelled finishing stops at the next file or note and gives nothing.
    static QList<Recovered> recoverRenames(const VaultDescriptor& vault, const QUuid& vaultId, const QString& root,
                                           const QList<RenameJournal::Entry>& entries, const QSet<QString>& unrecorded,
                                           qint64 cap, const QSet<QString>& skipFolders,
                                           const std::shared_ptr<CancelToken>& cancel, ShownFiles* leaveShown);
    // The recorded renames finished, once no save of the window runs.
    void endRecovery(QList<Recovered> recovered);
    // Stops the finishing under way as the window goes, without waiting for it.
    void abandonRecovery();
    // The rewrite of the links of the notes of a renamed folder.
    void rewriteLinksForFolder(const QString& oldFolder, const QString& newFolder, const RenameRecord& record);
    // Sets up the window's record of this vault's renames; the vault folder, canonical.
    std::optional<QString> rewriteRoot(const QString& renamed);

    static std::optional<FileError> checkedName(const QString& name, bool allowEmpty);
    bool refuseName(const QString& prefix, const QString& name, bool allowEmpty);
    void rewriteLinksForRename(const VaultNoteRef& from, const VaultNoteRef& to, const RenameRecord& record);
    // Announces where the fragment leads in the open document of the file (the current
    // document without a file).
    void revealFragment(const std::optional<QString>& file, const QString& fragment);
    void followRenamedFile(const QString& oldPath, const QString& newPath, const std::optional<QString>& newTitle);
    // Opens a note a link names, only while its file is inside the vault, and announces
    // where the fragment leads in it.
    void openLinkedNote(const VaultNoteRef& note, const std::optional<QString>& fragment);
    // Creates the note of a link that names none: a name at the vault root, a path at
    // that path below the vault folder.
    void createLinkedNote(const QString& name);

    VaultSession& m_vault;
    WorkspaceTabList& m_tabs;
    Window m_window;

    std::deque<Rewrite> m_pendingRewrites;
    bool m_rewriteRunning = false;
    std::optional<Rewrite> m_runningJob; // the rewrite of m_runningRewrite
    QFuture<RewriteResult> m_runningRewrite;
    // While m_runningRewrite rewrites the notes open documents show: their files (every
    // spelling), whose saves wait, the notes, and those no document showed, rewritten
    // after them. The generation tells its end from that of a later one.
    struct ShownRewrite {
        QSet<QString> files;
        QList<VaultNoteRef> here;
        QList<VaultNoteRef> background;
        quint64 generation = 0;
    };
    std::optional<ShownRewrite> m_shownRewrite;
    quint64 m_rewriteGeneration = 0;
    // The files the documents show, asked by the rewrites that run (in the background, or
    // the finishing of recorded renames), and what follows them.
    QList<std::shared_ptr<ShownFiles>> m_shownFiles;
    // Rewrites ended whose record of the notes written stays watched while files are
    // read for tabs: a note read before it was rewritten takes the new links as it is
    // shown.
    QList<std::shared_ptr<ShownFiles>> m_lingering;
    QList<QMetaObject::Connection> m_shownFilesWatch;
    // What waits for the window's saves to end, and whether the next rewrite is among it.
    std::vector<std::function<void()>> m_afterSaves;
    bool m_startWaitsForSaves = false;
    // The vault whose recorded renames are to be finished once the rewrites under way
    // end, and the finishing that runs.
    std::optional<QUuid> m_recoveryWanted;
    QFuture<QList<Recovered>> m_runningRecovery;
    bool m_recoveryRunning = false;
    struct RecoveryRun;
    std::shared_ptr<RecoveryRun> m_recovery; // of m_runningRecovery
    // Renames of this window that could not be recorded and wait for a scan of their
    // vault to be rewritten.
    QList<std::pair<QUuid, RenameJournal::Entry>> m_unrecordedRenames;
    // Notes that rewrites of this vault were given: a reload may not show their new
    // links yet, so later renames look at them as well.
    QUuid m_touchedVault;
    QSet<QString> m_touchedNotes; // absolute paths
    QList<PendingRename> m_pendingRenames;
    // The look through the vault for the note of the link followed last, while it runs.
    std::shared_ptr<CancelToken> m_linkLookupToken;
    // The link resolver of the vault's notes as this window's renames left them.
    std::shared_ptr<const LinkResolver> currentResolver();
};
