#include "vaultfileoperations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "documents/filename.h"
#include "documents/linkfragment.h"
#include "documents/notenamerule.h"
#include "documents/safefilereader.h"
#include "documents/wikilinks.h"
#include "fileerrortext.h"
#include "foundation/futures.h"
#include "foundation/isolatedtext.h"
#include "foundation/safefileops.h"
#include "foundation/safepath.h"
#include "foundation/textrules.h"
#include "linkednotefinder.h"
#include "pathform.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/recentpathmoves.h"
#include "shownfiles.h"
#include "vault/canonicalmatch.h"
#include "vault/indexednotetext.h"
#include "vault/searchindex.h"
#include "vault/vaultscanservice.h"
#include "vault/vaultservice.h"
#include "vaultsession.h"
#include "workspacelog.h"
#include "workspacetablist.h"

namespace {

std::mutex renameStepHookLock;
VaultFileOperations::RenameStepHook& renameStepHook()
{
    static VaultFileOperations::RenameStepHook hook;
    return hook;
}

void renameStep(VaultFileOperations::RenameStep step)
{
    VaultFileOperations::RenameStepHook hook;
    {
        const std::lock_guard guard(renameStepHookLock);
        hook = renameStepHook();
    }
    if (hook)
        hook(step);
}

// The prefix of a failure's message, in the interface language at the moment it is
// shown ("Failed to rename note: " in English).
struct FailurePrefix {
    const char* key;
    operator QString() const { return L10n::f(QString::fromLatin1(key)); }
};
const FailurePrefix createNotePrefix{"workspace.error.create_note"};
const FailurePrefix createFolderPrefix{"workspace.error.create_folder"};
const FailurePrefix renameNotePrefix{"workspace.error.rename_note"};
const FailurePrefix deleteNotePrefix{"workspace.error.delete_note"};
const FailurePrefix renameFolderPrefix{"workspace.error.rename_folder"};
const FailurePrefix deleteFolderPrefix{"workspace.error.delete_folder"};
const FailurePrefix openNotePrefix{"workspace.error.open_note"};

// The form of a new folder name that the vault service gives the folder.
QString cleanedFolderName(const QString& name)
{
    QString cleaned = TextRules::trimmedWhitespaceAndNewlines(name);
    for (QChar& c : cleaned) {
        if (c == u':' || c == u'\\')
            c = u'-';
    }
    return cleaned;
}

// Whether the tab shows the note's file: a copied note keeps the id of its front
// matter, so the id alone may name another file as well.
bool showsNoteFile(const WorkspaceTab& tab, const VaultNoteRef& note)
{
    const std::optional<VaultNoteRef>& shown = tab.noteRef();
    return shown && shown->noteId == note.noteId && shown->absolutePath == note.absolutePath;
}

bool isSameOrInside(const QString& relativePath, const QString& folder)
{
    return relativePath == folder || relativePath.startsWith(folder + u'/');
}

} // namespace

VaultFileOperations::VaultFileOperations(VaultSession& vault, WorkspaceTabList& tabs, Window window, QObject* parent)
    : QObject(parent)
    , m_vault(vault)
    , m_tabs(tabs)
    , m_window(std::move(window))
{
    // Renames an earlier run left unfinished are finished when their vault opens.
    connect(&m_vault, &VaultSession::activeVaultChanged, this, [this](const std::optional<VaultDescriptor>& vault) {
        if (vault && m_recoveryWanted == vault->id)
            return;
        m_recoveryWanted = vault ? std::optional<QUuid>(vault->id) : std::nullopt;
        if (m_recoveryWanted && !m_rewriteRunning && m_pendingRewrites.empty())
            finishRecordedRenames();
    });
    // While links are rewritten in the background, the rewrite knows which notes the
    // documents show.
    connect(&m_tabs, &WorkspaceTabList::openTabsChanged, this, [this] { watchShownFiles(); });
    connect(&m_tabs, &WorkspaceTabList::documentChanged, this, [this] { watchShownFiles(); });
}

// --- Names

std::optional<FileError> VaultFileOperations::checkedName(const QString& name, bool allowEmpty)
{
    if (allowEmpty && TextRules::trimmedWhitespaceAndNewlines(name).isEmpty())
        return std::nullopt;
    if (const std::optional<QString> problem = NoteNameRule::problem(name))
        return FileError::withMessage(EINVAL, name, *problem);
    return std::nullopt;
}

bool VaultFileOperations::refuseName(const QString& prefix, const QString& name, bool allowEmpty)
{
    const std::optional<FileError> problem = checkedName(name, allowEmpty);
    if (problem)
        emit failed(prefix + fileErrorText(*problem));
    return problem.has_value();
}

// --- Creating

void VaultFileOperations::createNote(const QString& name, const std::optional<QString>& parentRelativePath)
{
    if (!m_vault.activeVault()) {
        m_window.createNewDocument();
        return;
    }
    if (refuseName(createNotePrefix, name, true))
        return;
    const auto created = VaultService::shared().createNote(name, *m_vault.activeVault(), parentRelativePath);
    if (!created) {
        emit failed(createNotePrefix + fileErrorText(created.error()));
        return;
    }
    m_vault.reloadVaultIndex();
    m_window.openNote(*created, {});
}

void VaultFileOperations::createFolder(const QString& name, const std::optional<QString>& parentRelativePath)
{
    if (!m_vault.activeVault())
        return;
    if (refuseName(createFolderPrefix, name, true))
        return;
    const auto created = VaultService::shared().createFolder(name, *m_vault.activeVault(), parentRelativePath);
    if (!created) {
        emit failed(createFolderPrefix + fileErrorText(created.error()));
        return;
    }
    m_vault.reloadVaultIndex();
}

// --- Renaming notes

void VaultFileOperations::renameActiveDocument(const QString& newName)
{
    const std::optional<WorkspaceTab> tab = m_tabs.activeTab();
    if (!m_vault.activeVault() || !tab || !tab->noteRef()) {
        m_window.renameDocument(newName);
        return;
    }
    if (refuseName(renameNotePrefix, newName, false))
        return;
    const VaultNoteRef old = *tab->noteRef();
    RenameRecord record = startRenameRecord(false, old.relativePath, old.title);
    const auto renamed = VaultService::shared().renameNote(old, *m_vault.activeVault(), newName, recordMove(record));
    if (!renamed) {
        dropRenameRecord(record);
        emit failed(renameNotePrefix + fileErrorText(renamed.error()));
        return;
    }
    renameStep(RenameStep::moved);
    WorkspaceTab updated = *tab;
    updated.setNoteRef(*renamed);
    m_tabs.updateTab(updated);
    followRenamedFile(old.absolutePath, renamed->absolutePath, renamed->title);
    // Other tabs that show the same note follow it as well. A copied note keeps the id
    // of its front matter: only the tabs of the renamed file follow it.
    m_tabs.moveNotes([&](const WorkspaceTab& other) -> std::optional<VaultNoteRef> {
        if (other.id() != tab->id() && showsNoteFile(other, old))
            return *renamed;
        return std::nullopt;
    });
    rewriteLinksForRename(old, *renamed, record);
    m_vault.reloadVaultIndex();
    m_window.refreshDerivedState();
}

void VaultFileOperations::renameNote(const VaultNoteRef& note, const QString& newName)
{
    if (!m_vault.activeVault())
        return;
    if (refuseName(renameNotePrefix, newName, false))
        return;
    RenameRecord record = startRenameRecord(false, note.relativePath, note.title);
    const auto renamed = VaultService::shared().renameNote(note, *m_vault.activeVault(), newName, recordMove(record));
    if (!renamed) {
        dropRenameRecord(record);
        emit failed(renameNotePrefix + fileErrorText(renamed.error()));
        return;
    }
    renameStep(RenameStep::moved);
    // The tabs of the note follow it; a copy that kept the id of its front matter is
    // another note, whose tab stays.
    m_tabs.moveNotes([&](const WorkspaceTab& tab) -> std::optional<VaultNoteRef> {
        if (showsNoteFile(tab, note))
            return *renamed;
        return std::nullopt;
    });
    followRenamedFile(note.absolutePath, renamed->absolutePath, renamed->title);
    rewriteLinksForRename(note, *renamed, record);
    m_vault.reloadVaultIndex();
}

void VaultFileOperations::setRenameStepHookForTesting(RenameStepHook hook)
{
    const std::lock_guard guard(renameStepHookLock);
    renameStepHook() = std::move(hook);
}

VaultFileOperations::RenameRecord VaultFileOperations::startRenameRecord(bool folder, const QString& relativePath,
                                                                         const QString& name)
{
    RenameRecord record;
    const std::optional<QString> root = rewriteRoot(relativePath);
    if (!root)
        return record;
    record.root = *root;
    record.entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.entry.processId = QCoreApplication::applicationPid();
    record.entry.folder = folder;
    record.entry.name = name;
    // Ours from the first write on: an open of the vault meanwhile leaves it alone.
    RenameJournal::setRunning(record.entry.id, true);
    return record;
}

VaultService::BeforeMove VaultFileOperations::recordMove(RenameRecord& record)
{
    return [&record](const QString& from, const QString& to) {
        if (record.root.isEmpty())
            return;
        record.entry.from = from;
        record.entry.to = to;
        QString failure;
        const bool written = RenameJournal::add(record.root, record.entry, &failure);
        if (!written) {
            qCWarning(lcWorkspace).noquote()
                << "The rename of" << from << "is not recorded before it is made:" << failure;
            // The name tried before must not stand for this move.
            if (record.written)
                RenameJournal::remove(record.root, record.entry.id);
            record.failure = failure;
        }
        record.written = written;
        renameStep(RenameStep::recorded);
    };
}

void VaultFileOperations::dropRenameRecord(const RenameRecord& record)
{
    if (record.root.isEmpty())
        return;
    RenameJournal::setRunning(record.entry.id, false);
    if (record.written)
        RenameJournal::remove(record.root, record.entry.id);
}

void VaultFileOperations::followRenamedFile(const QString& oldPath, const QString& newPath,
                                            const std::optional<QString>& newTitle)
{
    // Every open document of the file follows it, under whatever spelling of its path it
    // was opened, so that no later save brings the file back under its old name.
    const QString oldFile = PathForm::of(oldPath);
    for (const std::shared_ptr<MarkdownDocument>& document : m_tabs.documents()) {
        const std::optional<QString>& file = document->fileURL();
        if (!file || (*file != oldPath && PathForm::of(*file) != oldFile))
            continue;
        document->setFileURL(newPath);
        if (newTitle)
            document->setTitle(*newTitle);
    }
    // Open Recent opens the file where it is now.
    RecentPathMoves::follow(AppSettings::shared(), oldPath, newPath, newTitle);
}

// --- Deleting notes

void VaultFileOperations::deleteNote(const VaultNoteRef& note)
{
    if (!m_vault.activeVault())
        return;
    const auto deleted = VaultService::shared().deleteNote(note, *m_vault.activeVault());
    if (!deleted) {
        emit failed(deleteNotePrefix + fileErrorText(deleted.error()));
        return;
    }
    // The note's tab closes, unsaved edits and all. A tab of the same id that shows
    // another file stays: a copied note keeps the id in its front matter, and the copy's
    // deletion must not take the original's edits with it (nor leave the copy's own tab
    // open behind the original's).
    if (const qsizetype index = m_tabs.indexShowingNoteOrFile(note); index >= 0) {
        const WorkspaceTab tab = m_tabs.tabs()[index]; // closing replaces the list
        if (tab.noteRef() && tab.noteRef()->absolutePath == note.absolutePath)
            m_window.closeTab(tab);
    }
    m_vault.reloadVaultIndex();
}

// --- Folders

void VaultFileOperations::renameFolder(const QString& relativePath, const QString& newName)
{
    if (!m_vault.activeVault())
        return;
    if (refuseName(renameFolderPrefix, newName, false))
        return;
    const auto oldFolder = SafePath::normalise(relativePath);
    RenameRecord record = startRenameRecord(true, oldFolder.value_or(relativePath),
                                            FileName::lastComponent(oldFolder.value_or(relativePath)));
    const auto renamed =
        VaultService::shared().renameFolder(relativePath, *m_vault.activeVault(), newName, recordMove(record));
    if (!renamed) {
        dropRenameRecord(record);
        emit failed(renameFolderPrefix + fileErrorText(renamed.error()));
        return;
    }
    renameStep(RenameStep::moved);

    // The tabs of the notes inside the folder move with it: their notes and files.
    if (oldFolder && !oldFolder->isEmpty()) {
        const qsizetype slash = oldFolder->lastIndexOf(u'/');
        const QString parent = slash < 0 ? QString() : oldFolder->left(slash + 1);
        const QString newFolder = parent + cleanedFolderName(newName);
        // The notes and the documents of the vault are matched in canonical form, whatever
        // spelling of the vault's path the user opened and of a document's path it has.
        const QString base = m_vault.vaultRoot() == u"/" ? QString() : m_vault.vaultRoot();
        const QString oldFolderPath = base + u'/' + *oldFolder;
        const QString newFolderPath = base + u'/' + newFolder;

        m_tabs.moveNotes([&](const WorkspaceTab& tab) -> std::optional<VaultNoteRef> {
            const QString& relativePath = tab.noteRef()->relativePath;
            if (!isSameOrInside(relativePath, *oldFolder))
                return std::nullopt;
            const QString newRelative = newFolder + relativePath.mid(oldFolder->size());
            return VaultScanService::noteRef(base + u'/' + newRelative, newRelative);
        });

        for (const std::shared_ptr<MarkdownDocument>& document : m_tabs.documents()) {
            if (!document->fileURL())
                continue;
            const QString file = PathForm::of(*document->fileURL());
            if (file.startsWith(oldFolderPath + u'/'))
                document->setFileURL(newFolderPath + file.mid(oldFolderPath.size()));
        }
        // Open Recent follows the notes, and the vaults, inside the folder.
        RecentPathMoves::follow(AppSettings::shared(), oldFolderPath, newFolderPath);
        // Links written as a path through the folder name its notes again.
        rewriteLinksForFolder(*oldFolder, newFolder, record);
    } else {
        dropRenameRecord(record);
    }
    m_vault.reloadVaultIndex();
}

void VaultFileOperations::deleteFolder(const QString& relativePath)
{
    if (!m_vault.activeVault())
        return;
    const auto deleted = VaultService::shared().deleteFolder(relativePath, *m_vault.activeVault());
    if (!deleted) {
        emit failed(deleteFolderPrefix + fileErrorText(deleted.error()));
        return;
    }
    const QString folder = SafePath::normalise(relativePath).value_or(relativePath);
    QList<WorkspaceTab> closing;
    for (const WorkspaceTab& tab : m_tabs.tabs()) {
        if (tab.noteRef() && isSameOrInside(tab.noteRef()->relativePath, folder))
            closing.append(tab);
    }
    for (const WorkspaceTab& tab : std::as_const(closing))
        m_window.closeTab(tab);
    m_vault.reloadVaultIndex();
}

// --- Wikilinks

void VaultFileOperations::openWikilink(const QString& target, const std::optional<QString>& fromFile)
{
    // "Note#Heading": the note, and where in it the caret goes.
    const Wikilinks::SplitTarget link = Wikilinks::splitTarget(target);
    const QString& name = link.note;
    if (name.isEmpty()) {
        // A link within the note it is written in.
        if (link.fragment)
            revealFragment(fromFile, *link.fragment);
        return;
    }
    // A link names a note of a vault; without one there is nothing to follow it to, and
    // the document shown stays.
    if (!m_vault.activeVault()) {
        emit failed(L10n::f(QStringLiteral("workspace.wikilink.needs_vault"), {IsolatedText::name(name)}));
        return;
    }
    // The note the link names from the note it is written in.
    std::optional<QString> file = fromFile;
    if (!file && m_tabs.document())
        file = m_tabs.document()->fileURL();
    std::optional<QString> source;
    if (file) {
        if (const std::optional<VaultNoteRef> linking = m_vault.noteAt(*file)) {
            source = linking->relativePath;
        } else {
            // A note the list does not hold (a lazy tree lists none) is still where its
            // file is below the vault folder.
            const QString canonical = PathForm::of(*file);
            const QString& root = m_vault.vaultRoot();
            if (SafePath::isStrictlyInside(root, canonical))
                source = canonical.mid(root == u"/" ? 1 : root.size() + 1);
        }
    }
    const std::shared_ptr<const LinkResolver> resolver = m_vault.linkResolver();
    if (const std::optional<qsizetype> found = resolver->resolve(name, source)) {
        openLinkedNote(resolver->notes()[*found], link.fragment);
        return;
    }
    // The note may be there without the window's list of notes holding it: a lazy tree
    // lists only the folders that were opened, an index may still be under way or may
    // not show a file written since. Before anything is created, the place the link
    // names is looked at, and where the list may lack notes, the vault itself.
    const QSet<QString> skipFolders(AppSettings::shared().vaultScanSkipFolders().cbegin(),
                                    AppSettings::shared().vaultScanSkipFolders().cend());
    if (const std::optional<VaultNoteRef> onDisk =
            LinkedNoteFinder::atNamedPlace(m_vault.vaultRoot(), name, source, skipFolders)) {
        openLinkedNote(*onDisk, link.fragment);
        return;
    }
    if (m_vault.listsEveryNote()) {
        createLinkedNote(name);
        return;
    }
    // Only the latest link followed acts when its look ends, and only while the window
    // still shows the vault it looked in.
    if (m_linkLookupToken)
        m_linkLookupToken->cancel();
    const std::shared_ptr<CancelToken> token = CancelToken::create();
    m_linkLookupToken = token;
    const QUuid vaultId = m_vault.activeVault()->id;
    LinkedNoteFinder::inVault(*m_vault.activeVault(), name, source, AppSettings::shared().vaultScanFileCap(),
                              skipFolders, token)
        .then(this, [this, token, vaultId, name, fragment = link.fragment](const std::optional<VaultNoteRef>& found) {
            if (m_linkLookupToken != token || token->isCancelled())
                return;
            m_linkLookupToken.reset();
            if (!m_vault.activeVault() || m_vault.activeVault()->id != vaultId)
                return;
            if (found)
                openLinkedNote(*found, fragment);
            else
                createLinkedNote(name);
        });
}

void VaultFileOperations::openLinkedNote(const VaultNoteRef& note, const std::optional<QString>& fragment)
{
    // The link names a note of the vault; it is opened only while its file is still
    // inside the vault.
    const auto root = SafePath::canonical(m_vault.activeVault()->path);
    const auto noteFile = SafePath::canonical(note.absolutePath);
    if (!root || !noteFile || !SafePath::isStrictlyInside(*root, *noteFile)) {
        const FileError error = !root ? root.error()
            : !noteFile               ? noteFile.error()
                                      : FileError::withMessage(EPERM, note.absolutePath,
                                                               QStringLiteral("The path leads outside the vault"));
        emit failed(openNotePrefix + fileErrorText(error));
        return;
    }
    // The heading or block is looked for once the note is shown.
    std::function<void()> reveal;
    if (fragment)
        reveal = [this, path = note.absolutePath, fragment = *fragment] { revealFragment(path, fragment); };
    m_window.openNote(note, std::move(reveal));
}

void VaultFileOperations::createLinkedNote(const QString& name)
{
    if (!LinkResolver::isPathTarget(name)) {
        createNote(name, std::nullopt);
        return;
    }
    // A path names the note at that path below the vault folder: its folders are made as
    // needed, and a path that leads out of the vault is refused.
    const qsizetype slash = name.lastIndexOf(u'/');
    const QString folder = name.first(slash);
    if (folder.startsWith(u'/') || folder.split(u'/').contains(QStringLiteral(".."))) {
        emit failed(
            createNotePrefix
            + fileErrorText(FileError::withMessage(
                EINVAL, name, L10n::f(QStringLiteral("workspace.wikilink.path_outside"), {IsolatedText::path(name)}))));
        return;
    }
    // Each folder the link makes is a name as a folder made by hand is: one the vault
    // does not list (a hidden one) would hide the note, and following the link again
    // would make another. Empty and "." steps stand for no folder.
    for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) {
        if (part != u"." && refuseName(createNotePrefix, part, false))
            return;
    }
    // A path that ends at a folder ("Projects/") names no note to make there.
    if (refuseName(createNotePrefix, name.sliced(slash + 1), false))
        return;
    createNote(name.sliced(slash + 1), folder);
}

void VaultFileOperations::revealFragment(const std::optional<QString>& file, const QString& fragment)
{
    // The open document of the file, else the current one.
    std::shared_ptr<MarkdownDocument> document;
    if (file) {
        const QString wanted = PathForm::of(*file);
        for (const std::shared_ptr<MarkdownDocument>& each : m_tabs.documents()) {
            const std::optional<QString>& shown = each->fileURL();
            if (shown && (*shown == *file || PathForm::of(*shown) == wanted)) {
                document = each;
                break;
            }
        }
    } else {
        document = m_tabs.document();
    }
    if (!document)
        return;
    emit linkFragmentReached(document, LinkFragment::locate(document->content(), fragment));
}
