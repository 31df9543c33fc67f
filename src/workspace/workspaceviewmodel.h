#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <functional>
#include <optional>

#include "documents/backlinkitem.h"
#include "documents/documentproperty.h"
#include "documents/indexbuildprogress.h"
#include "documents/markdowndocument.h"
#include "documents/vaultnoteref.h"
#include "documents/workspacetab.h"
#include "documentloads.h"
#include "documentsession.h"
#include "foundation/timestamp.h"
#include "notesyncrecordstore.h"
#include "settings/vaultenumerationmode.h"
#include "vault/canceltoken.h"
#include "vault/lazyfoldernode.h"
#include "vault/searchindex.h"
#include "vault/vaultdescriptor.h"
#include "vault/vaultfseventwatcher.h"
#include "vault/vaultnotestatus.h"
#include "vaultfileoperations.h"
#include "vaultsession.h"
#include "workspacepresentationstate.h"
#include "workspacetablist.h"

class DocumentTextJob;

// The state of one editor window's workspace: its tabs and current document, its vault
// with the vault's notes and folders, and the state derived from them (backlinks,
// document properties, note status). Every published property announces each
// assignment with its signal, also when the value stays the same. Main thread only.
//
// The view model is the window's one entry point and owns the parts that do the work:
// the tab list, the document session (disk and the current document), the vault
// session (opening, modes, lazy tree, index build and reload through one indexer), the
// vault file operations and the note-sync record. Its members keep their names and
// hand over to those parts; it computes the derived state itself and publishes every
// change of the parts under its own signals. The panel and sheet flags wait in
// WorkspacePresentationState for the window's own state.
//
// Closing the window (destroying the model) cancels its own index scans and waits for
// them alone, never for those of other windows; no background result reaches a model
// that is gone.
class WorkspaceViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::shared_ptr<MarkdownDocument> document READ document NOTIFY documentChanged)
    Q_PROPERTY(QList<WorkspaceTab> openTabs READ openTabs NOTIFY openTabsChanged)
    Q_PROPERTY(std::optional<QUuid> activeTabID READ activeTabID NOTIFY activeTabIDChanged)
    // Tabs and documents
    Q_PROPERTY(bool isDirty READ isDirty WRITE setIsDirty NOTIFY isDirtyChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool externalChangeConflict READ externalChangeConflict WRITE setExternalChangeConflict NOTIFY
                   externalChangeConflictChanged)
    Q_PROPERTY(bool showExportPanel READ showExportPanel WRITE setShowExportPanel NOTIFY showExportPanelChanged)
    Q_PROPERTY(
        std::optional<VaultDescriptor> activeVault READ activeVault WRITE setActiveVault NOTIFY activeVaultChanged)
    Q_PROPERTY(QList<VaultNoteRef> vaultNotes READ vaultNotes WRITE setVaultNotes NOTIFY vaultNotesChanged)
    Q_PROPERTY(QStringList vaultFolders READ vaultFolders WRITE setVaultFolders NOTIFY vaultFoldersChanged)
    Q_PROPERTY(QList<BacklinkItem> backlinks READ backlinks NOTIFY backlinksChanged)
    Q_PROPERTY(QList<DocumentProperty> documentProperties READ documentProperties NOTIFY documentPropertiesChanged)
    Q_PROPERTY(
        std::optional<IndexBuildProgress> indexBuildProgress READ indexBuildProgress NOTIFY indexBuildProgressChanged)
    Q_PROPERTY(
        std::optional<LazyFolderNode> lazyTreeRoot READ lazyTreeRoot WRITE setLazyTreeRoot NOTIFY lazyTreeRootChanged)
    Q_PROPERTY(bool showCapReachedDialog READ showCapReachedDialog WRITE setShowCapReachedDialog NOTIFY
                   showCapReachedDialogChanged)
    Q_PROPERTY(QHash<QString, Timestamp> noteSyncRecord READ noteSyncRecord NOTIFY noteSyncRecordChanged)

public:
    // Per note id, the time of the note's last successful push to the web mirror.
    using NoteSyncRecord = NoteSyncRecordStore::Record;

    static inline const QString noteSyncRecordKeyPrefix = NoteSyncRecordStore::keyPrefix;
    static inline const QString legacyNoteSyncRecordKeyPrefix = NoteSyncRecordStore::legacyKeyPrefix;

    // A window with one pinned tab holding a new, empty untitled document.
    explicit WorkspaceViewModel(QObject* parent = nullptr);
    ~WorkspaceViewModel() override;

    // --- The parts
    WorkspaceTabList& tabList() { return m_tabs; }
    DocumentSession& documentSession() { return m_documents; }
    VaultSession& vaultSession() { return m_vault; }
    VaultFileOperations& vaultFileOperations() { return m_fileOperations; }
    NoteSyncRecordStore& noteSyncRecordStore() { return m_noteSync; }
    const WorkspacePresentationState& presentationState() const { return m_presentation; }

    // --- Tabs and the current document
    const std::shared_ptr<MarkdownDocument>& document() const { return m_tabs.document(); }
    const QList<WorkspaceTab>& openTabs() const { return m_tabs.tabs(); }
    const std::optional<QUuid>& activeTabID() const { return m_tabs.activeTabID(); }
    // The tab named by activeTabID, if any.
    std::optional<WorkspaceTab> activeTab() const { return m_tabs.activeTab(); }
    // Shows the document in the tab that already shows it (same note id, or without a
    // note the same file), else in an empty untitled tab when the document has a file,
    // else in a new pinned tab at the end; then refreshes the derived state and makes
    // this window the scripting target. A tab that already shows it keeps its own
    // document while that holds unsaved edits, and its note when none is named.
    void appendOrActivateTab(std::shared_ptr<MarkdownDocument> document, const std::optional<VaultNoteRef>& ref);
    // The note ids of the open tabs whose documents have unsaved edits.
    QSet<QString> modifiedNoteIDs() const { return m_tabs.modifiedNoteIDs(); }

    // --- Tabs and documents
    // The window the scripting bridge acts on: the view model created last or, after
    // that, the one whose appendOrActivateTab ran last (a new document, a file loaded
    // through loadDocument, a document from a template). None once it is gone.
    static WorkspaceViewModel* scriptingTarget();
    // Makes this window the one the scripting bridge acts on (the action palette does so
    // before it runs an action, so the action acts on the palette's own window).
    void makeScriptingTarget();

    // The window has edits that were not saved: set by an edit of the text or title,
    // cleared by a new document, a save and a reload; a tab switch leaves it.
    bool isDirty() const { return m_documents.isDirty(); }
    void setIsDirty(bool dirty);
    // After an edit of a document of this window (typed, undone or redone, or a property
    // or template written into it): the document is modified exactly while it differs
    // from its clean state (MarkdownDocument::differsFromCleanState), and the window is
    // dirty while its current document is modified (an edit that leaves another document
    // modified makes it dirty too). Flags change only when they differ.
    void noteDocumentEdited(const std::shared_ptr<MarkdownDocument>& document);
    // True while a file is read into a tab.
    bool isLoading() const { return m_documents.isLoading(); }
    // The window's one error text; the window shows every non-empty one it publishes.
    // While a ScriptedCall lives, a failure is logged and kept for the caller instead.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString>& message);

    // Held while a script's call (the scripting bus) runs: the failures it meets are
    // not published as the window's errorMessage, which the window shows in an alert
    // that waits for a person, but logged and kept as failure() for the answer. Scopes
    // nest; the outermost one starts with no failure. Main thread only.
    class ScriptedCall {
    public:
        ScriptedCall();
        ~ScriptedCall();
        ScriptedCall(const ScriptedCall&) = delete;
        ScriptedCall& operator=(const ScriptedCall&) = delete;
        static bool active();
        // The last failure met since the outermost scope began.
        static std::optional<QString> failure();
    };
    // The last save found the file changed on disk and wrote nothing.
    bool externalChangeConflict() const { return m_documents.externalChangeConflict(); }
    void setExternalChangeConflict(bool conflict);

    // Replaces the open tab with the same id by tab (its note, pin, scroll offset and
    // selection); the tab keeps the document it shows. Nothing for none or an id of no
    // open tab. activeTabID and document stay.
    void setActiveTab(const std::optional<WorkspaceTab>& tab);
    // Follows the current document: its changes are announced as documentStateChanged,
    // an edit of its text pins the active tab, and a change of its text, title or file
    // recomputes the derived state (which this does at once, too).
    void bindDocumentState();
    // A new untitled document in a new pinned tab at the end; isDirty false.
    void createNewDocument();
    // Reads the file into a new pinned tab at the end, also when a tab shows it already.
    // Failures (German texts) go to errorMessage; a missing file also leaves the recent
    // documents.
    // A long file is read on a pool thread first, as loadDocumentLater does.
    void loadDocumentInNewTab(const QString& path);
    // Shows the note: in the tab that shows it already (pinning it when pinned), in the
    // unpinned, unmodified active tab when not pinned, else in a new tab. The tab that
    // shows it already keeps its document. A note that cannot be read changes no tab.
    // A long note is read on a pool thread first, as loadDocumentLater does; `shown`
    // runs once the note is shown (not when it could not be read).
    void openNote(const VaultNoteRef& ref, bool pinned, std::function<void()> shown = {});
    // Removes the tab. When it was active the leftmost remaining tab becomes active; when
    // none is left, a new untitled tab when asked to, else no active tab (the closed
    // document stays current). Unsaved edits are the caller's to ask about.
    void closeTab(const WorkspaceTab& tab, bool createReplacementIfEmpty);
    // Makes the open tab with the tab's id active; nothing when no tab has that id.
    void selectTab(const WorkspaceTab& tab);
    // The id of a tab showing the note, appending a pinned tab for it without activating
    // it when there is none. None, and the reason in errorMessage, when the note cannot
    // be read: no tab is ever bound to a file whose text it does not hold.
    std::optional<QUuid> ensureTab(const VaultNoteRef& ref);
    // A note for the split view's second column: the first vault note without a tab,
    // else the first whose tab is not excluded.
    std::optional<VaultNoteRef> nextUnopenedNote(const QSet<QUuid>& excluding) const;

    // Reads the file and shows it through appendOrActivateTab (with its vault note when
    // it is one), then records it as a recent document. Whether it was read.
    bool loadDocument(const QString& path);
    // The same open with a long file (DocumentLoads::backgroundBytes() and more) read
    // and decoded on a pool thread while the window goes on (isLoading meanwhile); the
    // tab shows it once it is read. A shorter file is read at once, as loadDocument
    // does. The answer comes when the file is shown or was not: a failure also goes to
    // errorMessage, or, when asked for inside a ScriptedCall, into the answer only. An
    // open of a file whose read runs joins that read. Reads that run when the model goes
    // are given up and their answers cancelled.
    QFuture<DocumentLoads::Outcome> loadDocumentLater(const QString& path);
    DocumentLoads& documentLoads() { return m_loads; }
    // Whether a file still being read is to take the place of the document of this tab
    // once it is in: the tab put in front for it when it was asked for.
    bool awaitsRead(const QUuid& tab) const;
    // Whether input typed into a document waits for its text (the window's editors know):
    // a tab that waited for a file that could not be read stays for it.
    void setHeldInputCheck(std::function<bool(const MarkdownDocument&)> check) { m_holdsInput = std::move(check); }
    // Writes the current document atomically as UTF-8 to target, or to its own file
    // without one. Unless forced, a save to its own file first checks that the file
    // still holds the text last read or written; when it does not (other text, not
    // readable as UTF-8, not a regular file any more) nothing is written and
    // externalChangeConflict is set. A missing file is simply written again. A
    // template-bound document gets its "template_id" and meta block first. Failures go
    // to errorMessage and leave the document modified.
    void saveDocument(const std::optional<QString>& target = std::nullopt, bool forceOverwrite = false);
    // The same save with its disk work on a pool thread for a long text, so that the
    // window goes on meanwhile; `done` (main thread) hears whether it was written. An
    // edit made meanwhile leaves the document modified. Saves run one after another.
    void saveDocumentInBackground(const std::optional<QString>& target, bool forceOverwrite,
                                  std::function<void(bool saved)> done = {});
    // The same save of an open tab's document other than the current one, to its own
    // file (a note the split's other column shows).
    void saveDocumentInBackground(const std::shared_ptr<MarkdownDocument>& document,
                                  std::function<void(bool saved)> done = {});
    // Whether a save runs on a pool thread.
    bool isSaving() const { return m_documents.isSaving(); }
    // Waits for the saves still running and finishes them (before a window closes).
    void finishPendingSaves() { m_documents.finishPendingSaves(); }
    // Replaces the current document's text with its file's, now clean.
    void reloadFromDisk();
    // After a command of the program changed files under the folder (a pull in a working
    // copy): each open document whose file there no longer holds the text last read or
    // written follows it. One without unsaved edits takes the file's text at once, clean,
    // as Load from Disk gives it; one with unsaved edits keeps them and is announced by
    // changedOnDiskUnderEdits (the current document also raises externalChangeConflict,
    // as a save that met the change would). A file that is being saved, cannot be read
    // or is gone changes nothing. The files are read on a pool thread; the future ends
    // once what was read is applied.
    QFuture<void> followFilesChangedOnDisk(const QString& folder);
    // The editor's text: stored, the document modified, the window dirty.
    void updateContent(const QString& text);
    // A change of the current document's text that a command makes (an import the user
    // confirmed over its text, a file's text dropped at the caret): the edit of the
    // stretch in which the texts differ, offered to the editors that show the document,
    // which take it as one step of their undo history, as they take typing. The document
    // is modified while it differs from its saved state. False, and nothing changed,
    // without a document or when the text is the same.
    bool editContent(const QString& text);
    // Renames the document in memory; the file is not touched.
    void updateTitle(const QString& title);
    // After a save: reloads the index of an open vault.
    void refreshVaultIfNeeded();

    // --- Derived state
    const QList<BacklinkItem>& backlinks() const { return m_backlinks; }
    const QList<DocumentProperty>& documentProperties() const { return m_documentProperties; }
    // Writes the current document back into the active tab and recomputes the document
    // properties and the backlinks.
    void refreshDerivedState();
    // The notes of vaultNotes, other than the current document's own file, with a link
    // that names the current document's note (LinkResolver), one per note for its first
    // such link, in the order of vaultNotes; for a document that is no vault note, the
    // links that match one of its names (title, file name) and name no vault note.
    // Served from the backlink index of the last index build or reload; the note files
    // are read only when vaultNotes was set by other means.
    QList<BacklinkItem> resolveBacklinks() const;
    // The same for another open document (the split editor's other column): the notes
    // that link to it, by its title, its file's name and, when a tab holds it as a vault
    // note, that note's path and id.
    QList<BacklinkItem> backlinksOf(const std::shared_ptr<MarkdownDocument>& document) const;
    // The form under which link targets and note names are compared
    // (BacklinkIndex::linkKey).
    static QString normalizeForLink(QStringView text);
    // Whether the note has unsaved edits in a tab, and its state relative to its last
    // recorded push (unknown without one; modified when the file changed more than two
    // seconds after it; pushed otherwise, also when the file cannot be examined).
    VaultNoteStatus status(const VaultNoteRef& note) const;

    // --- Vault
    const std::optional<VaultDescriptor>& activeVault() const { return m_vault.activeVault(); }
    void setActiveVault(const std::optional<VaultDescriptor>& vault);
    // The open vault's folder; none without a vault.
    std::optional<QString> activeVaultPath() const;
    const QList<VaultNoteRef>& vaultNotes() const { return m_vault.vaultNotes(); }
    void setVaultNotes(const QList<VaultNoteRef>& notes);
    const QStringList& vaultFolders() const { return m_vault.vaultFolders(); }
    void setVaultFolders(const QStringList& folders);
    const std::shared_ptr<const VaultTreeShape>& vaultTreeShape() const { return m_vault.vaultTreeShape(); }
    bool showCapReachedDialog() const { return m_presentation.showCapReachedDialog; }
    void setShowCapReachedDialog(bool show);
    bool showExportPanel() const { return m_presentation.showExportPanel; }
    void setShowExportPanel(bool show);
    SearchIndex& searchIndex() const { return m_vault.searchIndex(); }

    // --- Index build (indexed mode)
    const std::optional<IndexBuildProgress>& indexBuildProgress() const { return m_vault.indexBuildProgress(); }
    const std::optional<QFuture<void>>& indexBuildTask() const { return m_vault.indexBuildTask(); }
    const std::shared_ptr<CancelToken>& indexBuildCancelToken() const { return m_vault.indexBuildCancelToken(); }
    // Scans the active vault in the background with progress, replacing any build that
    // runs; publishes the notes, folders and backlinks and fills the search index when
    // it completes. Does nothing without a vault in indexed mode.
    void startIndexBuild();
    // Stops the running build; its progress and result are dropped and the lists keep
    // what they held.
    void cancelIndexBuild();
    // Rescans the active vault quietly (no progress, no cap dialog) and publishes as the
    // build does. While a rescan runs, the request waits and all requests made meanwhile
    // become one rescan after it. Does nothing without a vault in indexed mode.
    void reloadVaultIndex();

    // --- Note-sync record
    const NoteSyncRecord& noteSyncRecord() const { return m_noteSync.record(); }
    // "QuillmereNoteSyncRecord:" and the vault's path, or none without a vault. A record
    // stored only under the former "ScrivletNoteSyncRecord:" key is copied over first.
    std::optional<QString> noteSyncRecordKey() const;
    // Reads the active vault's record; empty when it is missing or not a JSON object of
    // numbers.
    void loadNoteSyncRecord();
    // Stores noteSyncRecord under the active vault's key.
    void persistNoteSyncRecord();
    // Stamps each note with the same current time and stores the record.
    void recordSyncSuccess(const QList<VaultNoteRef>& notes);

    // --- Lazy tree and file-system events
    const std::optional<LazyFolderNode>& lazyTreeRoot() const { return m_vault.lazyTree().root(); }
    void setLazyTreeRoot(const std::optional<LazyFolderNode>& root);
    // Lists the folder of node in the background and stores its entries as the node's
    // children; the node shows as loading meanwhile. A result for a vault or mode the
    // window no longer shows is dropped. The future ends when the entries are stored
    // (or dropped).
    QFuture<void> loadChildren(const LazyFolderNode& node);
    VaultFSEventWatcher* fsWatcher() const { return m_vault.fsWatcher(); }
    // Replaces the window's watcher by one on the whole vault folder whose events come
    // to handleFSEvent with mode.
    void startWatcher(const VaultDescriptor& vault, VaultEnumerationMode mode);
    // One change in the vault: the changed file's cached text is dropped; in indexed
    // mode the index is reloaded, in lazy mode the deepest folder of the tree (the vault
    // folder included) that holds the changed path is listed again, and the folder that
    // holds a changed folder as well. An event of another mode than the vault's is
    // dropped.
    void handleFSEvent(const VaultFSEventWatcher::Event& event, VaultEnumerationMode mode);

    // Vault notes, folders and opening
    // --- Notes and folders of the open vault. A name is one name that a link can hold:
    // a name that holds "/", a control character or a character a link cannot hold
    // ("#", "|", "[", "]", "^"), or is "." or "..", is refused, and so is an empty new
    // name for a rename; nothing is touched then. Every failure goes to errorMessage
    // after its fixed English prefix ("Failed to create note: " and so on).
    // Creates a note (a new untitled document in a tab without a vault) and shows it as
    // a preview.
    void createNoteInVault(const QString& name, const std::optional<QString>& parentRelativePath = std::nullopt);
    void createFolderInVault(const QString& name, const std::optional<QString>& parentRelativePath = std::nullopt);
    // Renames the active tab's note file and rewrites the links to it; without a vault
    // note only the document's title changes (the document is then modified).
    void renameActiveDocument(const QString& newName);
    // Renames a note of the sidebar; the tabs that show it follow, links are rewritten.
    void renameNote(const VaultNoteRef& note, const QString& newName);
    // Deletes the note and closes its tab without asking (the caller asks).
    void deleteNote(const VaultNoteRef& note);
    // Renames a folder; the tabs of the notes inside it move with it.
    void renameFolder(const QString& relativePath, const QString& newName);
    // Deletes a folder with everything in it and closes the tabs of its notes.
    void deleteFolder(const QString& relativePath);
    // Opens the vault note that a wikilink written in the file fromFile names (the
    // current document's file when none is given; LinkResolver), else creates it at the
    // vault root. Without a vault nothing changes and errorMessage says that links need
    // one.
    void openWikilink(const QString& target, const std::optional<QString>& fromFile = std::nullopt);

    // --- Opening a vault and its enumeration mode
    // Makes the folder this window's vault. Without a mode the folder's recent entry
    // decides, else its scores. A missing folder or a file leaves the recent vaults and
    // reports in errorMessage; the vault shown so far then stays.
    void openVault(const QString& folderPath, std::optional<VaultEnumerationMode> preferredMode = std::nullopt);
    // Switches the open vault to the mode and remembers it for the folder; the folders
    // open in one tree are opened in the other. The lazy tree fills in afterwards.
    void switchMode(VaultEnumerationMode mode);
    // Binds the open vault to a cloud workspace (none unbinds) and remembers it.
    void setMirrorWorkspace(const std::optional<QString>& workspaceId);
    // Relative paths of the folders open in each tree ("" is the lazy tree's root).
    const QSet<QString>& expandedLazyFolders() const { return m_vault.lazyTree().expandedFolders(); }
    void setExpandedLazyFolders(const QSet<QString>& folders);
    const QSet<QString>& expandedIndexedFolders() const { return m_vault.expandedIndexedFolders(); }
    void setExpandedIndexedFolders(const QSet<QString>& folders);
    // The lazy-or-indexed choice for a folder that looks unsuited to indexing: the
    // folder waiting for it and the mode its scores propose.
    bool showVaultHeuristicDialog() const { return m_presentation.showVaultHeuristicDialog; }
    void setShowVaultHeuristicDialog(bool show);
    const std::optional<QString>& pendingVaultURL() const { return m_presentation.pendingVaultURL; }
    void setPendingVaultURL(const std::optional<QString>& folderPath);
    const std::optional<VaultEnumerationMode>& pendingVaultMode() const { return m_presentation.pendingVaultMode; }
    void setPendingVaultMode(const std::optional<VaultEnumerationMode>& mode);
    // The warning before an indexed vault is switched to lazy mode.
    bool showVaultModeDowngradeDialog() const { return m_presentation.showVaultModeDowngradeDialog; }
    void setShowVaultModeDowngradeDialog(bool show);
    // The volumes behind the folder scores of openVault (tests put in their own; the
    // probe must outlive the window).
    void setVolumeProbe(const VolumeProbe& volumes) { m_vault.setVolumeProbe(volumes); }
    const VolumeProbe& volumeProbe() const { return m_vault.volumeProbe(); }

signals:
    void documentChanged();
    void openTabsChanged();
    void activeTabIDChanged();
    // A tab was brought to the front: a note or document opened, or a tab chosen (also
    // the one already in front). Its document is current by then.
    void tabShown();
    void showExportPanelChanged();
    void activeVaultChanged();
    void vaultNotesChanged();
    void vaultFoldersChanged();
    // The vault's notes and folders were published together (after their own signals).
    void vaultListsPublished();
    void backlinksChanged();
    void documentPropertiesChanged();
    void indexBuildProgressChanged();
    void lazyTreeRootChanged();
    void showCapReachedDialogChanged();
    void noteSyncRecordChanged();
    // Tabs and documents
    void isDirtyChanged();
    void isLoadingChanged();
    // A read of a file for a tab started or ended: which tabs await a read
    // (awaitsRead()) may have changed, also while another read runs all along.
    void awaitedReadsChanged();
    void errorMessageChanged();
    void externalChangeConflictChanged();
    // An open document with unsaved edits whose file changed on disk (see
    // followFilesChangedOnDisk).
    void changedOnDiskUnderEdits(const std::shared_ptr<MarkdownDocument>& document);
    // A published field of the current document changed (its text, title, file...).
    void documentStateChanged();
    // Vault notes, folders and opening
    void expandedLazyFoldersChanged();
    void expandedIndexedFoldersChanged();
    void showVaultHeuristicDialogChanged();
    void pendingVaultURLChanged();
    void pendingVaultModeChanged();
    void showVaultModeDowngradeDialogChanged();

private:
    void connectParts();
    void registerCommands();
    void observeLocaleChanges();
    void loadDefaultWorkspaceFolderIfNeeded();
    void setIsLoading(bool loading);
    // An open that reads on the main thread: isLoading while `read` runs, and what failed
    // told once it is false again, so that the alert that tells it (with an event loop of
    // its own) does not stand beside a status that says the document is being opened.
    template <typename Read>
    auto openAtOnce(Read read);
    // Reads the file (absolute) on a pool thread; `show` puts the document that was read
    // into a tab and says whether it did. A failure is announced as the read's kind wants.
    QFuture<DocumentLoads::Outcome> readInBackground(const QString& path, DocumentSession::ReadKind kind,
                                                     std::function<bool(std::shared_ptr<MarkdownDocument>)> show);
    // Brings a tab to the front for a file about to be read on a pool thread, so that
    // what is typed from now on goes to the file: the tab that shows it already, else a
    // tab that waits for it (WorkspaceTab::openingFile). The tab that waits, if one does.
    std::optional<QUuid> showTabForRead(const QString& path, bool reuseEmpty);
    // Puts a document read on a pool thread into the tab that waited for it, or into the
    // tab that shows its file already, without bringing either to the front. False when
    // the tab that waited was closed meanwhile.
    bool showRead(const std::optional<QUuid>& waiting, std::shared_ptr<MarkdownDocument> document,
                  const std::optional<VaultNoteRef>& ref, bool pinned);
    // The read for the tab that waited failed: the tab goes, and the tab in front before it
    // comes back, unless something was typed into it (then it stays, an untitled note).
    void endWaitForRead(const std::optional<QUuid>& waiting);
    // The tab that waits for the file at path, if one does.
    std::optional<QUuid> tabWaitingFor(const QString& path) const;
    // The tabs made and put in front for a file being read, each with the tab in front
    // before it.
    QHash<QUuid, std::optional<QUuid>> m_frontBeforeRead;
    std::function<bool(const MarkdownDocument&)> m_holdsInput;
    // After a save to path: a tab whose note is another file than the one its document
    // was just written to shows the vault's note at path, or none.
    void followSavedFile(const QString& path);
    // What follows a save that wrote a file: the tabs and the vault learn of it, then `done`.
    DocumentSession::SaveDone afterSave(std::function<void(bool saved)> done);
    void setBacklinks(const QList<BacklinkItem>& backlinks);
    void setDocumentProperties(const QList<DocumentProperty>& properties);
    QSet<QString> backlinkTargets(const MarkdownDocument& document, const std::optional<WorkspaceTab>& tab) const;
    // The backlinks of a document shown in the window, held by tab when it is open in one.
    QList<BacklinkItem> backlinksFor(const MarkdownDocument& document, const std::optional<WorkspaceTab>& tab) const;

    // The parts, each made before those that use it and destroyed after them.
    WorkspaceTabList m_tabs;
    DocumentSession m_documents;
    VaultSession m_vault;
    NoteSyncRecordStore m_noteSync;
    VaultFileOperations m_fileOperations;
    // Destroyed first: no read that ends later reaches the parts above.
    DocumentLoads m_loads;
    // What failed during an open that reads at once (openAtOnce), until it has ended.
    std::optional<QStringList> m_failuresOfOpen;

    // The window's own state: its one error text and the state derived from the parts.
    std::optional<QString> m_errorMessage;
    QList<BacklinkItem> m_backlinks;
    QList<DocumentProperty> m_documentProperties;
    // What m_backlinks were resolved for: an edit that leaves all of it as it was (the
    // text of a note does not decide which notes link to it) does not resolve them again.
    struct BacklinkInputs {
        const MarkdownDocument* document = nullptr;
        std::optional<QString> file;
        QString title;
        std::optional<QString> notePath;
        QList<VaultNoteRef> notes; // the same list, not an equal one
        const BacklinkIndex* source = nullptr;

        bool operator==(const BacklinkInputs& other) const;
    };
    BacklinkInputs backlinkInputs() const;
    std::optional<BacklinkInputs> m_backlinksResolvedFor;
    void refreshBacklinks();
    // The properties of the current document. Those at hand (see
    // MarkdownDocument::propertiesAtHand) are taken at once; a front matter block too long
    // for that is read on a pool thread, and meanwhile the properties shown are those of
    // the document's text before (none for a document shown anew).
    void refreshDocumentProperties();
    DocumentTextJob* m_propertiesJob = nullptr;
    std::weak_ptr<MarkdownDocument> m_propertiesDocument;
    // Held here until the window holds it.
    WorkspacePresentationState m_presentation;
};
