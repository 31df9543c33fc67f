#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>

#include "backlinkindex.h"
#include "documents/backlinkitem.h"
#include "documents/indexbuildprogress.h"
#include "documents/vaultnoteref.h"
#include "foundation/volumeprobe.h"
#include "lazyvaulttree.h"
#include "settings/vaultenumerationmode.h"
#include "vault/canceltoken.h"
#include "vault/searchindex.h"
#include "vault/vaultdescriptor.h"
#include "vault/vaultfseventwatcher.h"
#include "vault/vaulttreeshape.h"
#include "vaultindexer.h"

// The vault of one window: opening a folder as the vault, its enumeration mode (a lazy
// tree listed as folders are opened, or an index of every note built in the
// background), the watcher on its folder, and the notes, folders and backlink index
// that its scans publish.
//
// In indexed mode the index build and every reload go through the same indexer. Rescans
// never pile up: while one runs, further requests (file-system events, file operations)
// are gathered into one more rescan after it. A rescan's result is applied only while
// it is the window's latest and the window still shows the vault it scanned.
//
// Every change is announced with the new value, also when the value stays the same.
// Main thread only; the search index must outlive it.
class VaultSession : public QObject {
    Q_OBJECT
public:
    explicit VaultSession(SearchIndex& searchIndex, QObject* parent = nullptr);

    const std::optional<VaultDescriptor>& activeVault() const { return m_activeVault; }
    // Another vault, or another mode, also stops rescans of the one before from
    // publishing.
    void setActiveVault(const std::optional<VaultDescriptor>& vault);
    // The vault's folder in canonical form (every link resolved), the form in which the
    // workspace stores and compares the paths of the vault's files; the descriptor keeps
    // the path as the user chose it. Empty without a vault.
    const QString& vaultRoot() const { return m_vaultRoot; }
    const QList<VaultNoteRef>& vaultNotes() const { return m_vaultNotes; }
    // Notes set here have no backlink index; their backlinks are read from the files.
    void setVaultNotes(const QList<VaultNoteRef>& notes);
    const QStringList& vaultFolders() const { return m_vaultFolders; }
    void setVaultFolders(const QStringList& folders);
    // The sidebar tree's shape of the notes and folders last published, worked out in the
    // background from the moment they were (null before any).
    const std::shared_ptr<const VaultTreeShape>& vaultTreeShape() const { return m_vaultTreeShape; }
    // The vault note whose file is at path, however the path is spelled.
    std::optional<VaultNoteRef> noteAt(const QString& path) const;
    SearchIndex& searchIndex() const { return m_searchIndex; }
    LazyVaultTree& lazyTree() { return m_lazyTree; }
    const LazyVaultTree& lazyTree() const { return m_lazyTree; }

    // One backlink per note of vaultNotes, other than the one at excludedPath, whose
    // links match targets, for its first matching link, in the order of vaultNotes.
    // From the backlink index of the last build or reload while it is current, else
    // read from the note files.
    // Only links that accept takes count, when given.
    QList<BacklinkItem> backlinks(const QSet<QString>& targets, const std::optional<QString>& excludedPath,
                                  const BacklinkIndex::Accept& accept = {}) const;
    // The same for the links among them that name the note at index named of vaultNotes
    // (nothing: that name no note), each read by linkResolver() from the folder of the
    // note it is written in.
    QList<BacklinkItem> backlinksNaming(const QSet<QString>& targets, std::optional<qsizetype> named,
                                        const std::optional<QString>& excludedPath) const;
    // The one link resolver of vaultNotes: that of the backlink index while it is current,
    // else made from the list.
    std::shared_ptr<const LinkResolver> linkResolver() const;
    // Whether vaultNotes lists every note of the vault as far as the window can tell: an
    // indexed vault whose build has ended and whose last list did not stop at the file
    // limit. A lazy tree lists only the folders that were opened.
    bool listsEveryNote() const;
    // Whether backlinks() answers without waiting for the lookup of a backlink index
    // still being made; once it is made, backlinksReady() follows.
    bool backlinksAnswerAtOnce() const;
    // What backlinks() answers from: the backlink index, while it is current, else none
    // (the note files of vaultNotes). The same source and notes give the same answers.
    const BacklinkIndex* backlinkSource() const { return m_backlinkIndexCurrent ? m_backlinkIndex.get() : nullptr; }

    // --- Index build (indexed mode)
    const std::optional<IndexBuildProgress>& indexBuildProgress() const { return m_indexBuildProgress; }
    const std::optional<QFuture<void>>& indexBuildTask() const { return m_indexBuildTask; }
    const std::shared_ptr<CancelToken>& indexBuildCancelToken() const { return m_indexBuildCancelToken; }
    // Scans the active vault with progress, replacing any build that runs; publishes the
    // notes, folders and backlink index and fills the search index when it completes.
    // Does nothing without a vault in indexed mode.
    void startIndexBuild();
    // Stops the running build; its progress and result are dropped and the lists keep
    // what they held.
    void cancelIndexBuild();
    // Rescans the active vault quietly (no progress, no cap) and publishes as the build
    // does, once the rescans and the build under way are done. Does nothing without a
    // vault in indexed mode.
    void reloadVaultIndex();
    // After a change of the settings' file limit: an indexed vault whose last list
    // stopped at the limit, or whose build is under way, is indexed again at once.
    void fileCapChanged();

    // --- Watcher and file-system events
    VaultFSEventWatcher* fsWatcher() const { return m_fsWatcher.get(); }
    // Replaces the watcher by one on the whole vault folder whose events come to
    // handleFSEvent with mode.
    // With holdWalks, the watcher walks the folders below the vault's top only once
    // resumeWatcherWalks() is called (see VaultFSEventWatcher::holdWalks()).
    void startWatcher(const VaultDescriptor& vault, VaultEnumerationMode mode, bool holdWalks = false);
    void resumeWatcherWalks();
    // The file at path (any spelling) was written by this window: its cached text and
    // links go at once, before any rescan.
    void fileChanged(const QString& path);
    // One change in the vault: the changed file's cached text is dropped; in indexed
    // mode the index is reloaded, in lazy mode the tree lists again the folders that
    // hold the change. An event of another mode than the vault's is dropped.
    void handleFSEvent(const VaultFSEventWatcher::Event& event, VaultEnumerationMode mode);
    // The same as handleFSEvent of each event in turn, with the same resulting state, done
    // at once: the search index drops the texts of all the changed paths in one pass, a
    // reload is asked for once, the lazy tree lists each folder that holds changes once.
    // The watcher's events are gathered and handled this way, once per turn of the
    // event loop, so that a burst (the files a rewrite of links writes, with their
    // temporary files) costs the main thread one pass.
    void handleFSEvents(const QList<VaultFSEventWatcher::Event>& events, VaultEnumerationMode mode);

    // --- Opening and modes
    // Makes the folder the window's vault. Without a mode the folder's recent entry
    // decides, else its scores. A missing folder or a file leaves the recent vaults and
    // fails; the vault shown so far then stays.
    void openVault(const QString& folderPath, std::optional<VaultEnumerationMode> preferredMode);
    // Switches the open vault to the mode and remembers it for the folder; the folders
    // open in one tree are opened in the other.
    void switchMode(VaultEnumerationMode mode);
    // Binds the open vault to a cloud workspace (none unbinds) and remembers it.
    void setMirrorWorkspace(const std::optional<QString>& workspaceId);
    // Relative paths of the folders open in the indexed tree.
    const QSet<QString>& expandedIndexedFolders() const { return m_expandedIndexedFolders; }
    void setExpandedIndexedFolders(const QSet<QString>& folders);
    // The volumes behind the folder scores of openVault; the probe must outlive this.
    void setVolumeProbe(const VolumeProbe& volumes) { m_volumeProbe = &volumes; }
    const VolumeProbe& volumeProbe() const { return *m_volumeProbe; }

signals:
    void activeVaultChanged(const std::optional<VaultDescriptor>& vault);
    void vaultNotesChanged(const QList<VaultNoteRef>& notes);
    void vaultFoldersChanged(const QStringList& folders);
    void indexBuildProgressChanged(const std::optional<IndexBuildProgress>& progress);
    void expandedIndexedFoldersChanged(const QSet<QString>& folders);
    // While openVault opens a vault: it is the active vault now, and its notes are not
    // listed yet.
    void vaultOpened(const VaultDescriptor& vault);
    // The notes were published by a scan, or cleared: backlinks are due again.
    void notesPublished();
    // The lookup of the published backlink index is made (after notesPublished when it
    // was not made then).
    void backlinksReady();
    // An index build stopped at the file cap.
    void capReached();
    void failed(const QString& message);

private:
    // Makes vault the active one without telling anyone yet (setActiveVault() tells).
    void adoptActiveVault(const std::optional<VaultDescriptor>& vault);
    bool showsIndexedVault(const QUuid& vaultId) const;
    void setIndexBuildProgress(const std::optional<IndexBuildProgress>& progress);
    void startReload();
    void runPendingReload();
    void publish(VaultIndexer::Index& index, bool build, const QStringList& changedPaths);
    // Has the backlink lookup made, and the main thread told (backlinksReady()).
    void prepareBacklinks(bool afterTextIndex);
    void forgetNoteLinks(const QString& path);
    void filesChanged(const QStringList& paths);
    void handleGatheredEvents();
    void updateWatcherPaths();
    void clearVaultLists();
    void setupLazyMode(const QSet<QString>& expanded);
    // A vault just opened starts its build at once (its listeners have heard of it);
    // one switched to indexing starts it on the event loop's next turn.
    enum class IndexBuildStart { atOnce, nextTurn };
    void setupIndexedMode(IndexBuildStart start = IndexBuildStart::nextTurn);
    QList<BacklinkItem> backlinksFromFiles(const QSet<QString>& targets, const std::optional<QString>& excludedPath,
                                           const BacklinkIndex::Accept& accept) const;

    SearchIndex& m_searchIndex;
    std::optional<VaultDescriptor> m_activeVault;
    QString m_vaultRoot;
    QList<VaultNoteRef> m_vaultNotes;
    QStringList m_vaultFolders;
    std::shared_ptr<const VaultTreeShape> m_vaultTreeShape;
    QSet<QString> m_expandedIndexedFolders;
    const VolumeProbe* m_volumeProbe;
    std::unique_ptr<VaultFSEventWatcher> m_fsWatcher;

    // The backlink index of the last build or reload, valid while vaultNotes is the
    // list it was built for, and that build's or reload's whole index, from which the
    // next one starts.
    std::shared_ptr<const BacklinkIndex> m_backlinkIndex;
    bool m_backlinkIndexCurrent = false;
    // The link resolver of vaultNotes without a current backlink index, made when asked for.
    mutable std::shared_ptr<const LinkResolver> m_listResolver;
    std::shared_ptr<const VaultIndexer::Index> m_lastIndex;
    // Files and folders written or changed since then (canonical paths): their notes are
    // read again whatever their stamps say.
    QStringList m_changedPaths;
    QSet<QString> m_changedPathSet; // the same paths, to look them up

    // Watcher events gathered until the event loop's next turn, each with the vault and
    // the mode of the watcher that reported it.
    struct GatheredEvent {
        QUuid vaultId;
        VaultEnumerationMode mode;
        VaultFSEventWatcher::Event event;
    };
    QList<GatheredEvent> m_gatheredEvents;

    // Index build and reload.
    std::optional<IndexBuildProgress> m_indexBuildProgress;
    std::optional<QFuture<void>> m_indexBuildTask;
    std::shared_ptr<CancelToken> m_indexBuildCancelToken;
    std::shared_ptr<CancelToken> m_reloadCancelToken; // of the running reload
    quint64 m_scanGeneration = 0; // raised by every build, reload and change of vault
    bool m_reloadRunning = false;
    bool m_reloadPending = false;

    LazyVaultTree m_lazyTree;
    // Declared last, so destroyed first: it cancels the window's own scans and waits for
    // them alone before anything else of the session goes.
    VaultIndexer m_indexer;
};
