#include "vaultsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <utility>

#include "documents/filename.h"
#include "fileerrortext.h"
#include "foundation/isolatedtext.h"
#include "foundation/safepath.h"
#include "pathform.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/settingkey.h"
#include "vault/indexednotetext.h"
#include "vault/vaultservice.h"
#include "workspacelog.h"

namespace {

// The folder's path as it is compared with the recent vaults: absolute, without a
// trailing "/".
QString folderPathOf(const QString& path)
{
    QString folder = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

bool namesFolder(const RecentVault& entry, const QString& folder)
{
    return entry.path == folder || entry.path == folder + u'/';
}

// Forgets the folder in the recent vaults.
void removeRecentVault(const QString& folder)
{
    AppSettings& settings = AppSettings::shared();
    QList<RecentVault> recent = settings.recentVaults();
    recent.removeIf([&folder](const RecentVault& entry) { return namesFolder(entry, folder); });
    settings.setRecentVaults(recent);
}

void recordRecentVault(const VaultDescriptor& vault)
{
    AppSettings::shared().addRecentVault(vault.path, vault.displayName, vault.mirrorWorkspaceId, vault.enumerationMode);
}

} // namespace

VaultSession::VaultSession(SearchIndex& searchIndex, QObject* parent)
    : QObject(parent)
    , m_searchIndex(searchIndex)
    , m_volumeProbe(&VolumeProbe::system())
    , m_lazyTree(m_activeVault)
    , m_indexer(searchIndex)
{
    connect(&m_lazyTree, &LazyVaultTree::folderListed, this, [this] { updateWatcherPaths(); });
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& setting) {
        if (setting == SettingKey::vaultScanFileCap)
            fileCapChanged();
    });
}

void VaultSession::fileCapChanged()
{
    if (!m_activeVault || m_activeVault->enumerationMode != VaultEnumerationMode::indexedVault)
        return;
    const qint64 cap = AppSettings::shared().vaultScanFileCap();
    // A build under way counts under the limit it started with: it starts over.
    if (m_indexBuildCancelToken) {
        startIndexBuild();
        return;
    }
    // A list that stopped at the old limit is made again at once under a higher one.
    if (m_lastIndex && m_lastIndex->scan.capReached && cap > qint64(m_lastIndex->scan.refs.size())) {
        qCInfo(lcWorkspace) << "The file limit was raised to" << cap << "- the vault is indexed again";
        startIndexBuild();
    }
}

// --- Published fields

void VaultSession::setActiveVault(const std::optional<VaultDescriptor>& vault)
{
    adoptActiveVault(vault);
    emit activeVaultChanged(m_activeVault);
}

void VaultSession::adoptActiveVault(const std::optional<VaultDescriptor>& vault)
{
    const bool sameVault = m_activeVault.has_value() == vault.has_value()
        && (!vault || (m_activeVault->id == vault->id && m_activeVault->enumerationMode == vault->enumerationMode));
    if (!sameVault) {
        // Rescans of the vault shown so far must not publish into this one.
        ++m_scanGeneration;
        m_reloadPending = false;
        if (m_reloadCancelToken)
            m_reloadCancelToken->cancel();
        // What was known of that vault's notes says nothing about this one's.
        m_lastIndex.reset();
        m_changedPaths.clear();
        m_changedPathSet.clear();
    }
    m_activeVault = vault;
    m_vaultRoot = vault ? SafePath::canonical(vault->path).value_or(vault->path) : QString();
}

void VaultSession::setVaultNotes(const QList<VaultNoteRef>& notes)
{
    m_vaultNotes = notes;
    m_vaultTreeShape.reset(); // it holds the notes published before
    if (m_backlinkIndex)
        m_backlinkIndex->stopResolving(); // answers no query any more
    m_backlinkIndexCurrent = false;
    m_listResolver.reset();
    emit vaultNotesChanged(m_vaultNotes);
}

void VaultSession::setVaultFolders(const QStringList& folders)
{
    m_vaultFolders = folders;
    emit vaultFoldersChanged(m_vaultFolders);
}

void VaultSession::setIndexBuildProgress(const std::optional<IndexBuildProgress>& progress)
{
    m_indexBuildProgress = progress;
    emit indexBuildProgressChanged(m_indexBuildProgress);
}

void VaultSession::setExpandedIndexedFolders(const QSet<QString>& folders)
{
    m_expandedIndexedFolders = folders;
    emit expandedIndexedFoldersChanged(m_expandedIndexedFolders);
}

std::optional<VaultNoteRef> VaultSession::noteAt(const QString& path) const
{
    // The notes of a scan carry canonical paths below the vault's root; only a note
    // given otherwise has its own path resolved.
    const QString canonical = PathForm::of(path);
    for (const VaultNoteRef& note : m_vaultNotes) {
        if (note.absolutePath == path || note.absolutePath == canonical)
            return note;
    }
    for (const VaultNoteRef& note : m_vaultNotes) {
        if (!SafePath::isStrictlyInside(m_vaultRoot, note.absolutePath) && PathForm::of(note.absolutePath) == canonical)
            return note;
    }
    return std::nullopt;
}

// --- Backlinks

QList<BacklinkItem> VaultSession::backlinks(const QSet<QString>& targets, const std::optional<QString>& excludedPath,
                                            const BacklinkIndex::Accept& accept) const
{
    // The active note is left out under whatever spelling of its path it was opened.
    const std::optional<QString> excluded = excludedPath ? std::optional(PathForm::of(*excludedPath)) : std::nullopt;
    if (m_backlinkIndex && m_backlinkIndexCurrent)
        return m_backlinkIndex->backlinks(targets, excluded, accept);
    return backlinksFromFiles(targets, excluded, accept);
}

QList<BacklinkItem> VaultSession::backlinksNaming(const QSet<QString>& targets, std::optional<qsizetype> named,
                                                  const std::optional<QString>& excludedPath) const
{
    const std::optional<QString> excluded = excludedPath ? std::optional(PathForm::of(*excludedPath)) : std::nullopt;
    if (m_backlinkIndex && m_backlinkIndexCurrent)
        return m_backlinkIndex->backlinksNaming(targets, named, excluded);
    // The notes a target may name are looked up once per target.
    const std::shared_ptr<const LinkResolver> resolver = linkResolver();
    QHash<QString, QList<qsizetype>> candidates;
    return backlinksFromFiles(targets, excluded, [&](qsizetype source, const QString& linkTarget) {
        auto found = candidates.find(linkTarget);
        if (found == candidates.end())
            found = candidates.insert(linkTarget, resolver->candidates(linkTarget));
        return resolver->nearest(*found, resolver->notes()[source].relativePath) == named;
    });
}

std::shared_ptr<const LinkResolver> VaultSession::linkResolver() const
{
    if (m_backlinkIndex && m_backlinkIndexCurrent)
        return m_backlinkIndex->resolver();
    if (!m_listResolver)
        m_listResolver = std::make_shared<const LinkResolver>(m_vaultNotes);
    return m_listResolver;
}

bool VaultSession::listsEveryNote() const
{
    return m_activeVault && m_activeVault->enumerationMode == VaultEnumerationMode::indexedVault && m_lastIndex
        && !m_lastIndex->scan.capReached && !m_indexBuildCancelToken;
}

bool VaultSession::backlinksAnswerAtOnce() const
{
    return !m_backlinkIndex || !m_backlinkIndexCurrent || m_backlinkIndex->lookupReady();
}

QList<BacklinkItem> VaultSession::backlinksFromFiles(const QSet<QString>& targets,
                                                     const std::optional<QString>& excludedPath,
                                                     const BacklinkIndex::Accept& accept) const
{
    QList<BacklinkItem> items;
    for (qsizetype index = 0; index < m_vaultNotes.size(); ++index) {
        const VaultNoteRef& note = m_vaultNotes[index];
        // A note of a scan carries its canonical path; only one given otherwise has its
        // own path resolved.
        if (excludedPath
            && (*excludedPath == note.absolutePath
                || (!SafePath::isStrictlyInside(m_vaultRoot, note.absolutePath)
                    && *excludedPath == PathForm::of(note.absolutePath))))
            continue;
        // The same part of each note as the index build reads.
        const auto read = IndexedNoteText::read(note.absolutePath);
        if (!read) {
            qCWarning(lcWorkspace).noquote() << "Could not read" << note.absolutePath + u':'
                                             << fileErrorText(read.error()) << "- no backlinks from it";
            continue;
        }
        if (!read->text)
            continue; // a note that is not UTF-8 has no links
        const BacklinkIndex::NoteLinks links = BacklinkIndex::NoteLinks::of(*read->text);
        for (const BacklinkIndex::IndexedLink& link : links.links) {
            if (BacklinkIndex::matches(links, link, targets) && (!accept || accept(index, links.target(link)))) {
                items.append(BacklinkIndex::item(note, links, link));
                break;
            }
        }
    }
    return items;
}

// --- Index build and reload

bool VaultSession::showsIndexedVault(const QUuid& vaultId) const
{
    return m_activeVault && m_activeVault->id == vaultId
        && m_activeVault->enumerationMode == VaultEnumerationMode::indexedVault;
}

void VaultSession::publish(VaultIndexer::Index& index, bool build, const QStringList& changedPaths)
{
    // The sidebar tree's shape: the one the pass started, else one started now on a
    // thread of its own while the rest is published. (The outline the scan made of it is
    // needed no more after this.)
    std::shared_ptr<const VaultTreeShape> started = std::exchange(index.treeShape, {});
    std::shared_ptr<const VaultTreeNode::Outline> outline = std::exchange(index.scan.treeOutline, {});
    if (!m_vaultTreeShape || !m_vaultTreeShape->isFor(index.scan.refs, index.scan.folders)) {
        m_vaultTreeShape = started && started->isFor(index.scan.refs, index.scan.folders)
            ? std::move(started)
            : VaultTreeShape::start(index.scan.refs, index.scan.folders, std::move(outline));
    }
    // The changes the pass took into account are done with.
    if (!changedPaths.isEmpty()) {
        const QSet<QString> done(changedPaths.cbegin(), changedPaths.cend());
        m_changedPaths.removeIf([&done](const QString& path) { return done.contains(path); });
        for (const QString& path : changedPaths)
            m_changedPathSet.remove(path);
    }
    if (m_backlinkIndex && m_backlinkIndex != index.backlinkIndex)
        m_backlinkIndex->stopResolving(); // replaced
    m_backlinkIndex = index.backlinkIndex;
    m_vaultNotes = index.scan.refs;
    m_listResolver.reset();
    m_lastIndex = std::make_shared<const VaultIndexer::Index>(index);
    m_backlinkIndexCurrent = true;
    emit vaultNotesChanged(m_vaultNotes);
    setVaultFolders(index.scan.folders);
    if (build) {
        setIndexBuildProgress(std::nullopt);
        m_indexBuildCancelToken.reset();
        if (index.scan.capReached)
            emit capReached();
    }
    m_searchIndex.enable(index.searchEntries);
    prepareBacklinks(build);
    emit notesPublished();
}

void VaultSession::prepareBacklinks(bool afterTextIndex)
{
    if (!m_backlinkIndex)
        return;
    if (m_backlinkIndex->lookupReady()) {
        BacklinkIndex::resolveInBackground(m_backlinkIndex);
        return;
    }
    // The lookup is made on the pool, and the main thread told when it is done rather
    // than waiting for it; then the links of much-linked notes are resolved ahead of the
    // first queries, behind the pool's other work. A query asked before that makes the
    // lookup itself.
    auto prepare = [index = std::weak_ptr<const BacklinkIndex>(m_backlinkIndex),
                    self = QPointer<VaultSession>(this)] {
        const std::shared_ptr<const BacklinkIndex> lookup = index.lock();
        if (!lookup)
            return; // replaced and gone
        lookup->prepareLookup();
        BacklinkIndex::resolveInBackground(lookup);
        QCoreApplication* const application = QCoreApplication::instance();
        if (!application)
            return; // the program is ending
        QMetaObject::invokeMethod(
            application,
            [lookup, self] {
                if (self && self->m_backlinkIndex == lookup)
                    emit self->backlinksReady();
            },
            Qt::QueuedConnection);
    };
    // After a first open the search's text index is made first. Both want most of the
    // cores: side by side each took longer, and the open's memory peaked with both.
    if (afterTextIndex)
        m_searchIndex.afterTextIndexBuild(std::move(prepare));
    else
        QThreadPool::globalInstance()->start(std::move(prepare));
}

void VaultSession::startIndexBuild()
{
    if (!m_activeVault || m_activeVault->enumerationMode != VaultEnumerationMode::indexedVault)
        return;
    cancelIndexBuild();
    const std::shared_ptr<CancelToken> token = CancelToken::create();
    m_indexBuildCancelToken = token;
    setIndexBuildProgress(IndexBuildProgress{0, 0, false});

    // The build scans afresh, so a reload under way or asked for is covered by it.
    ++m_scanGeneration;
    m_reloadPending = false;
    if (m_reloadCancelToken)
        m_reloadCancelToken->cancel();

    const QUuid vaultId = m_activeVault->id;
    const QStringList changedPaths = m_changedPaths;
    m_indexBuildTask = m_indexer.start(
        *m_activeVault, m_lastIndex, changedPaths, token,
        [this, token, vaultId](const IndexBuildProgress& progress) {
            if (m_indexBuildCancelToken == token && showsIndexedVault(vaultId))
                setIndexBuildProgress(progress);
        },
        [this, token, vaultId, changedPaths](VaultIndexer::Index index) {
            if (m_indexBuildCancelToken != token) {
                resumeWatcherWalks();
                runPendingReload();
                return; // a newer build replaced this one, or it was cancelled
            }
            if (index.scan.cancelled || !showsIndexedVault(vaultId)) {
                resumeWatcherWalks();
                m_indexBuildCancelToken.reset();
                setIndexBuildProgress(std::nullopt);
                runPendingReload();
                return;
            }
            publish(index, true, changedPaths);
            // The search's text index is built next, on most cores too.
            m_searchIndex.afterTextIndexBuild([self = QPointer<VaultSession>(this)] {
                if (QCoreApplication* const application = QCoreApplication::instance())
                    QMetaObject::invokeMethod(
                        application,
                        [self] {
                            if (self)
                                self->resumeWatcherWalks();
                        },
                        Qt::QueuedConnection);
            });
            runPendingReload();
        });
}

void VaultSession::cancelIndexBuild()
{
    if (m_indexBuildCancelToken) {
        m_indexBuildCancelToken->cancel();
        resumeWatcherWalks(); // the build they waited for is not coming
    }
    m_indexBuildCancelToken.reset();
    m_indexBuildTask.reset();
    m_reloadPending = false;
    setIndexBuildProgress(std::nullopt);
}

void VaultSession::reloadVaultIndex()
{
    if (!m_activeVault || m_activeVault->enumerationMode != VaultEnumerationMode::indexedVault)
        return;
    if (m_indexBuildCancelToken || m_reloadRunning) {
        m_reloadPending = true; // one more rescan once the running one is done
        return;
    }
    startReload();
}

void VaultSession::startReload()
{
    m_reloadRunning = true;
    const quint64 generation = ++m_scanGeneration;
    const std::shared_ptr<CancelToken> token = CancelToken::create();
    m_reloadCancelToken = token;
    const QUuid vaultId = m_activeVault->id;
    const QStringList changedPaths = m_changedPaths;
    m_indexer.start(*m_activeVault, m_lastIndex, changedPaths, token, {},
                    [this, generation, vaultId, changedPaths](VaultIndexer::Index index) {
                        m_reloadRunning = false;
                        m_reloadCancelToken.reset();
                        // Only the latest rescan of the vault the window still shows publishes.
                        if (generation == m_scanGeneration && showsIndexedVault(vaultId) && !index.scan.cancelled)
                            publish(index, false, changedPaths);
                        runPendingReload();
                    });
}

void VaultSession::runPendingReload()
{
    if (m_reloadPending && !m_reloadRunning && !m_indexBuildCancelToken) {
        m_reloadPending = false;
        reloadVaultIndex();
    }
}

// --- Watcher and file-system events

void VaultSession::forgetNoteLinks(const QString& path)
{
    // The notes are known under their canonical paths; a folder stands for all below it.
    if (!m_lastIndex)
        return; // nothing known yet
    for (const QString& spelling : {path, PathForm::of(path)}) {
        if (!spelling.isEmpty() && !m_changedPathSet.contains(spelling)) {
            m_changedPaths.append(spelling);
            m_changedPathSet.insert(spelling);
        }
    }
}

void VaultSession::fileChanged(const QString& path)
{
    filesChanged({path});
}

void VaultSession::filesChanged(const QStringList& paths)
{
    // The search index is shared: the files may be notes of another window's vault too.
    m_searchIndex.invalidatePaths(paths);
    for (const QString& path : paths)
        forgetNoteLinks(path);
}

void VaultSession::updateWatcherPaths()
{
    if (!m_activeVault || m_activeVault->enumerationMode != VaultEnumerationMode::lazyTree || !m_fsWatcher)
        return;
    // The watcher keeps the whole vault folder: the folder itself has to stay watched for
    // changes at the top of the vault to reach the tree, and its watch takes in every
    // folder below it. Narrowing it to the listed folders would drop exactly those
    // changes; starting it again after every listing would drop the changes it gathered.
    // Only a watcher that could not start is tried once more.
    if (!m_fsWatcher->isRunning())
        m_fsWatcher->updateWatchedPaths(std::nullopt);
}

void VaultSession::startWatcher(const VaultDescriptor& vault, VaultEnumerationMode mode, bool holdWalks)
{
    m_fsWatcher.reset();
    auto watcher = std::make_unique<VaultFSEventWatcher>();
    if (holdWalks)
        watcher->holdWalks();
    // The handler is called on this thread, and the watcher goes with this object.
    const QPointer<VaultSession> self(this);
    watcher->start(vault.path, std::nullopt, [self, vaultId = vault.id, mode](const VaultFSEventWatcher::Event& event) {
        if (!self)
            return;
        // The watcher delivers a batch of paths one after the other; they are handled
        // together on the next turn of the event loop.
        const bool first = self->m_gatheredEvents.isEmpty();
        self->m_gatheredEvents.append({vaultId, mode, event});
        if (first)
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self)
                        self->handleGatheredEvents();
                },
                Qt::QueuedConnection);
    });
    m_fsWatcher = std::move(watcher);
}

void VaultSession::resumeWatcherWalks()
{
    if (m_fsWatcher)
        m_fsWatcher->resumeWalks();
}

void VaultSession::handleGatheredEvents()
{
    const QList<GatheredEvent> gathered = std::exchange(m_gatheredEvents, {});
    // Events of one watcher come in order; a run of them is handled at once.
    qsizetype i = 0;
    while (i < gathered.size()) {
        const QUuid vaultId = gathered[i].vaultId;
        const VaultEnumerationMode mode = gathered[i].mode;
        QList<VaultFSEventWatcher::Event> events;
        for (; i < gathered.size() && gathered[i].vaultId == vaultId && gathered[i].mode == mode; ++i)
            events.append(gathered[i].event);
        // Events that waited while another vault was opened, or the mode changed, belong
        // to a watcher that is gone.
        if (!m_activeVault || m_activeVault->id != vaultId || m_activeVault->enumerationMode != mode)
            continue;
        handleFSEvents(events, mode);
    }
}

void VaultSession::handleFSEvent(const VaultFSEventWatcher::Event& event, VaultEnumerationMode mode)
{
    handleFSEvents({event}, mode);
}

void VaultSession::handleFSEvents(const QList<VaultFSEventWatcher::Event>& events, VaultEnumerationMode mode)
{
    if (events.isEmpty())
        return;
    QStringList paths;
    paths.reserve(events.size());
    for (const VaultFSEventWatcher::Event& event : events) {
        paths.append(event.path);
        if (event.kind == VaultFSEventWatcher::Event::Kind::renamed)
            paths.append(event.toPath);
    }
    // Whatever changed, no cached text of it may answer a search any more.
    filesChanged(paths);
    if (m_activeVault && m_activeVault->enumerationMode != mode)
        return; // events of the mode the vault had before

    if (mode == VaultEnumerationMode::indexedVault) {
        reloadVaultIndex(); // rescans of a burst are gathered into one
        return;
    }
    m_lazyTree.relistFoldersHolding(paths);
}

// --- Opening and modes

void VaultSession::openVault(const QString& folderPath, std::optional<VaultEnumerationMode> preferredMode)
{
    const QString folder = folderPathOf(folderPath);
    const QString name = FileName::lastComponent(folder);
    struct stat st { };
    if (folder.contains(QChar(u'\0')) || ::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        removeRecentVault(folder);
        emit failed(L10n::f(QStringLiteral("workspace.vault.no_longer_exists"),
                            {IsolatedText::name(name), IsolatedText::path(folder)}));
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        removeRecentVault(folder);
        emit failed(L10n::f(QStringLiteral("workspace.vault.not_a_vault_folder"), {IsolatedText::name(name)}));
        return;
    }

    // Without a mode the folder's scores propose one (the recent entry may still
    // overrule them below).
    const VaultEnumerationMode scoredMode =
        preferredMode ? *preferredMode : VaultDescriptor::from(folder, std::nullopt, *m_volumeProbe).enumerationMode;
    const auto opened = VaultService::shared().openVault(folder, scoredMode);
    if (!opened) {
        const FileError reason = FileError::fromCode(ENOTDIR, opened.error().path);
        emit failed(
            L10n::f(QStringLiteral("workspace.vault.open_failed"), {IsolatedText::name(name), fileErrorText(reason)}));
        return;
    }
    VaultDescriptor vault = *opened;

    const QList<RecentVault>& recent = AppSettings::shared().recentVaults();
    const auto entry = std::find_if(recent.cbegin(), recent.cend(),
                                    [&vault](const RecentVault& e) { return namesFolder(e, vault.path); });
    if (entry != recent.cend()) {
        if (entry->mirrorWorkspaceId && !entry->mirrorWorkspaceId->isEmpty())
            vault.mirrorWorkspaceId = entry->mirrorWorkspaceId;
        if (!preferredMode)
            vault.enumerationMode = entry->enumerationMode;
    }

    // Nothing of the vault shown so far may stand for this one: its notes, folders and
    // backlinks go now, and a build of it still under way is stopped.
    cancelIndexBuild();
    clearVaultLists();
    // An indexed vault's notes are read while the window shows the vault: the build
    // starts before the window hears of it. Showing it (the sidebar makes its tree and
    // lays itself out again) took the main thread several milliseconds, which the
    // reading waited for.
    adoptActiveVault(vault);
    const bool indexed = vault.enumerationMode == VaultEnumerationMode::indexedVault;
    if (indexed)
        setupIndexedMode(IndexBuildStart::atOnce);
    emit activeVaultChanged(m_activeVault);
    emit vaultOpened(vault);
    if (!indexed)
        setupLazyMode({});
    // Written to disk and flushed there before the call returns: the vault's notes are
    // already being read meanwhile.
    recordRecentVault(vault);
    // The notes of the new vault arrive with its build (indexed mode) or not at all
    // (lazy mode), so no note is opened here.
}

void VaultSession::clearVaultLists()
{
    setVaultNotes({});
    setVaultFolders({});
    emit notesPublished();
}

void VaultSession::setupLazyMode(const QSet<QString>& expanded)
{
    if (!m_activeVault)
        return;
    setVaultNotes({});
    setVaultFolders({});
    m_searchIndex.disable();
    m_lazyTree.show(*m_activeVault, expanded);
    startWatcher(*m_activeVault, VaultEnumerationMode::lazyTree);
}

void VaultSession::setupIndexedMode(IndexBuildStart start)
{
    if (!m_activeVault)
        return;
    m_lazyTree.setRoot(std::nullopt);
    // The index build reads every note on every core: the watcher's walk below the top
    // of the vault, which looks at every entry, waits until the build is done.
    startWatcher(*m_activeVault, VaultEnumerationMode::indexedVault, true);
    if (start == IndexBuildStart::atOnce) {
        startIndexBuild();
        return;
    }
    const QUuid vaultId = m_activeVault->id;
    QMetaObject::invokeMethod(
        this,
        [this, vaultId] {
            if (showsIndexedVault(vaultId))
                startIndexBuild();
            else
                resumeWatcherWalks();
        },
        Qt::QueuedConnection);
}

void VaultSession::switchMode(VaultEnumerationMode mode)
{
    if (!m_activeVault || m_activeVault->enumerationMode == mode)
        return;
    VaultDescriptor vault = *m_activeVault;
    if (mode == VaultEnumerationMode::indexedVault) {
        QSet<QString> folders = m_lazyTree.expandedFolders();
        folders.remove(QString());
        vault.enumerationMode = VaultEnumerationMode::indexedVault;
        setActiveVault(vault);
        recordRecentVault(vault);
        setExpandedIndexedFolders(folders);
        setupIndexedMode();
        return;
    }
    const QSet<QString> folders = m_expandedIndexedFolders;
    cancelIndexBuild();
    m_searchIndex.disable();
    clearVaultLists();
    vault.enumerationMode = VaultEnumerationMode::lazyTree;
    setActiveVault(vault);
    recordRecentVault(vault);
    setupLazyMode(folders);
}

void VaultSession::setMirrorWorkspace(const std::optional<QString>& workspaceId)
{
    if (!m_activeVault)
        return;
    VaultDescriptor vault = *m_activeVault;
    vault.mirrorWorkspaceId = workspaceId;
    setActiveVault(vault);
    recordRecentVault(vault);
}
