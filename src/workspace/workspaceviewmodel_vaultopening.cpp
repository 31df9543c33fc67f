// Opening a folder as the window's vault, the lazy and the indexed enumeration mode,
// switching between them, and the vault's cloud-workspace binding.

#include "workspaceviewmodel.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "documents/filename.h"
#include "settings/appsettings.h"
#include "vault/vaultservice.h"

namespace {

// The folder's path as it is compared with the recent vaults: absolute, without a
// trailing "/".
QString folderPathOf(const QString& path)
{
    // A relative path is resolved against the process's current directory at the time of the call.
    QString folder = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    // The size check keeps the root folder "/" from becoming empty; "/data/vault//" ends as
    // "/data/vault".
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

bool namesFolder(const RecentVault& entry, const QString& folder)
{
    // The folder was stripped of its trailing slash by folderPathOf, but a stored entry may still
    // carry one: "/data/vault/" and "/data/vault" name the same folder.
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
    // The mode and the workspace binding go in with the path, because openVault reads both back
    // from this entry the next time.
    AppSettings::shared().addRecentVault(vault.path, vault.displayName, vault.mirrorWorkspaceId,
                                         vault.enumerationMode);
}

// How many folders deep a relative path lies.
qsizetype depthOf(const QString& relativePath)
{
    // "a" gives 1 and "a/b/c" gives 3. The empty id would give 1 as well, so setupLazyMode takes
    // it out before sorting.
    return relativePath.count(u'/') + 1;
}

} // namespace

// Every failing check returns before cancelIndexBuild, so a folder that cannot be opened leaves
// the vault shown so far in place.
void WorkspaceViewModel::openVault(const QString& folderPath, std::optional<VaultEnumerationMode> preferredMode)
{
    const QString folder = folderPathOf(folderPath);
    const QString name = FileName::lastComponent(folder);
    struct stat st {};
    // A path with an embedded null character is refused first: stat would read it only up to that
    // character and test a different folder.
    if (folder.contains(QChar(u'\0')) || ::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        removeRecentVault(folder);
        setErrorMessage(QStringLiteral("Vault \"") + name + QStringLiteral("\" existiert nicht mehr unter ") + folder
                        + QStringLiteral(" — Eintrag wurde entfernt."));
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        removeRecentVault(folder);
        setErrorMessage(u'"' + name + QStringLiteral("\" ist kein Vault-Ordner mehr — Eintrag entfernt."));
        return;
    }

    // Without a mode the folder's scores propose one (the recent entry may still
    // overrule them below).
    const VaultEnumerationMode scoredMode =
        preferredMode ? *preferredMode : VaultDescriptor::from(folder, std::nullopt, *m_volumeProbe).enumerationMode;
    // A failure here keeps the recent entry, unlike the two checks above.
    const auto opened = VaultService::shared().openVault(folder, scoredMode);
    if (!opened) {
        const FileError reason = FileError::fromCode(ENOTDIR, opened.error().path);
        setErrorMessage(QStringLiteral("Vault \"") + name + QStringLiteral("\" konnte nicht geoeffnet werden: ")
                        + describeFileError(reason));
        return;
    }
    VaultDescriptor vault = *opened;

    // The entry found points into this list, so what is needed from it is copied into the
    // descriptor before recordRecentVault writes to the settings.
    const QList<RecentVault>& recent = AppSettings::shared().recentVaults();
    const auto entry = std::find_if(recent.cbegin(), recent.cend(),
                                    [&vault](const RecentVault& e) { return namesFolder(e, vault.path); });
    // For the mode, the caller's wish comes first, then the recent entry, then the score: a folder
    // scored as indexed but last recorded as lazy opens lazy. An empty workspace id counts as
    // none.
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
    setActiveVault(vault);
    // Recorded only after the recent entry was merged in, so that its binding and mode are written
    // back with it.
    recordRecentVault(vault);
    loadNoteSyncRecord();
    if (vault.enumerationMode == VaultEnumerationMode::indexedVault)
        setupIndexedMode();
    else
        setupLazyMode(std::nullopt);
    // The notes of the new vault arrive with its build (indexed mode) or not at all
    // (lazy mode), so no note is opened here.
}

void WorkspaceViewModel::clearVaultLists()
{
    setVaultNotes({});
    setVaultFolders({});
    setBacklinks({});
}

void WorkspaceViewModel::setupLazyMode(const std::optional<QSet<QString>>& preserveExpanded)
{
    if (!m_activeVault)
        return;
    setVaultNotes({});
    setVaultFolders({});
    m_searchIndex.disable();
    // A listing still running finds its number gone and drops its result. The counter itself runs
    // on, so if listing 7 of a folder is under way, the next one gets at least 8 and the two
    // cannot be confused.
    m_lazyListingGeneration.clear();
    setLazyTreeRoot(LazyFolderNode::folder(QString(), m_activeVault->displayName, m_activeVault->path));
    QSet<QString> expanded = preserveExpanded.value_or(QSet<QString>());
    expanded.insert(QString());
    setExpandedLazyFolders(expanded);

    // The folders to open again, parents before their children.
    QStringList reopen(expanded.cbegin(), expanded.cend());
    reopen.removeAll(QString());
    reopen.sort();
    // The stable sort keeps the alphabetical order within a depth: "a", "a/x/y", "b", "b/c"
    // becomes "a", "b", "b/c", "a/x/y". reopenLazyFolders skips an id it cannot find, so a child
    // ahead of its parent would stay closed.
    std::stable_sort(reopen.begin(), reopen.end(),
                     [](const QString& a, const QString& b) { return depthOf(a) < depthOf(b); });

    const QUuid vaultId = m_activeVault->id;
    // Watching starts before the first listing, so that a change made while the folder is being
    // read can still lead to a new listing.
    startWatcher(*m_activeVault, VaultEnumerationMode::lazyTree);
    QMetaObject::invokeMethod(
        this,
        [this, vaultId, reopen] {
            if (!m_activeVault || m_activeVault->id != vaultId
                || m_activeVault->enumerationMode != VaultEnumerationMode::lazyTree || !m_lazyTreeRoot)
                return;
            // The continuation runs after loadChildren has stored the top-level entries, which the
            // first lookup needs.
            loadChildren(*m_lazyTreeRoot).then(this, [this, vaultId, reopen] { reopenLazyFolders(reopen, vaultId); });
        },
        Qt::QueuedConnection);
}

void WorkspaceViewModel::setupIndexedMode()
{
    if (!m_activeVault)
        return;
    setLazyTreeRoot(std::nullopt);
    // A fresh watcher is needed even for the same folder, since its callback carries the mode and
    // drops events once that differs from the vault's.
    startWatcher(*m_activeVault, VaultEnumerationMode::indexedVault);
    const QUuid vaultId = m_activeVault->id;
    QMetaObject::invokeMethod(
        this,
        [this, vaultId] {
            if (showsIndexedVault(vaultId))
                startIndexBuild();
        },
        Qt::QueuedConnection);
}

void WorkspaceViewModel::switchMode(VaultEnumerationMode mode)
{
    if (!m_activeVault || m_activeVault->enumerationMode == mode)
        return;
    VaultDescriptor vault = *m_activeVault;
    if (mode == VaultEnumerationMode::indexedVault) {
        QSet<QString> folders = m_expandedLazyFolders;
        // The empty id is the root of the lazy tree; setupLazyMode puts it back on the way there.
        folders.remove(QString());
        vault.enumerationMode = VaultEnumerationMode::indexedVault;
        // The new mode must be set before the setup: lazy listings still under way compare against
        // it and then discard their entries.
        setActiveVault(vault);
        recordRecentVault(vault);
        setExpandedIndexedFolders(folders);
        setupIndexedMode();
        return;
    }
    const QSet<QString> folders = m_expandedIndexedFolders;
    // Stopped before the lists are emptied, so that the build does not go on for a mode being
    // left.
    cancelIndexBuild();
    m_searchIndex.disable();
    clearVaultLists();
    vault.enumerationMode = VaultEnumerationMode::lazyTree;
    setActiveVault(vault);
    recordRecentVault(vault);
    setupLazyMode(folders);
}

void WorkspaceViewModel::setMirrorWorkspace(const std::optional<QString>& workspaceId)
{
    if (!m_activeVault)
        return;
    VaultDescriptor vault = *m_activeVault;
    vault.mirrorWorkspaceId = workspaceId;
    setActiveVault(vault);
    // Recorded again so that the binding is kept with the recent entry; no listing or build is
    // started here.
    recordRecentVault(vault);
}

// --- Published fields of the vault views

void WorkspaceViewModel::setExpandedLazyFolders(const QSet<QString>& folders)
{
    m_expandedLazyFolders = folders;
    // Sent even when the set is unchanged, so a directly connected slot that always calls this
    // setter again would never end.
    emit expandedLazyFoldersChanged();
}

void WorkspaceViewModel::setExpandedIndexedFolders(const QSet<QString>& folders)
{
    m_expandedIndexedFolders = folders;
    emit expandedIndexedFoldersChanged();
}

void WorkspaceViewModel::setShowVaultHeuristicDialog(bool show)
{
    m_showVaultHeuristicDialog = show;
    emit showVaultHeuristicDialogChanged();
}

void WorkspaceViewModel::setPendingVaultURL(const std::optional<QString>& folderPath)
{
    m_pendingVaultURL = folderPath;
    // Path and mode are published separately: a slot on this signal may still see the previous
    // pending mode.
    emit pendingVaultURLChanged();
}

void WorkspaceViewModel::setPendingVaultMode(const std::optional<VaultEnumerationMode>& mode)
{
    m_pendingVaultMode = mode;
    emit pendingVaultModeChanged();
}

void WorkspaceViewModel::setShowVaultModeDowngradeDialog(bool show)
{
    // Only the flag for the dialog changes here; the mode itself changes in switchMode.
    m_showVaultModeDowngradeDialog = show;
    emit showVaultModeDowngradeDialogChanged();
}
