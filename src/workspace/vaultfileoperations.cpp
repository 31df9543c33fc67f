#include "vaultfileoperations.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "documents/linkfragment.h"
#include "documents/notenamerule.h"
#include "documents/safefilereader.h"
#include "documents/wikilinks.h"
#include "fileerrortext.h"
#include "foundation/futures.h"
#include "foundation/safefileops.h"
#include "foundation/safepath.h"
#include "foundation/textrules.h"
#include "linkednotefinder.h"
#include "pathform.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "vault/canonicalmatch.h"
#include "vault/indexednotetext.h"
#include "vault/searchindex.h"
#include "vault/vaultscanservice.h"
#include "vault/vaultservice.h"
#include "vaultsession.h"
#include "workspacelog.h"
#include "workspacetablist.h"

namespace {

const QString createNotePrefix = QStringLiteral("Failed to create note: ");
const QString createFolderPrefix = QStringLiteral("Failed to create folder: ");
const QString renameNotePrefix = QStringLiteral("Failed to rename note: ");
const QString deleteNotePrefix = QStringLiteral("Failed to delete note: ");
const QString renameFolderPrefix = QStringLiteral("Failed to rename folder: ");
const QString deleteFolderPrefix = QStringLiteral("Failed to delete folder: ");
const QString openNotePrefix = QStringLiteral("Failed to open note: ");

// Writes text as UTF-8 in place of the file at path in one step; the reason of a
// failure otherwise. The old file stays whole until the new text is complete.
std::optional<QString> writeAtomically(const QString& path, const QString& text)
{
    if (auto written = SafeFileOps::replaceFile(path, text.toUtf8()); !written)
        return writeFailureText(written.error());
    return std::nullopt;
}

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

// Whether the search cache shows that the note holds none of the probes, so that no
// link to rewrite can be in it: its cached text is of the file as it is now, whole (not
// the head of a larger file), and folded as the probes are. A text folded from a longer
// one holds the fold of every link target of it, as "[", "]", "|" and "#" neither
// change with the letter case nor combine with what stands beside them.
bool isRuledOutByCache(const QList<QByteArray>& probes, SearchIndex* searchIndex, const QString& path)
{
    if (!searchIndex || probes.isEmpty())
        return false;
    const std::optional<SearchIndex::FileStamp> stamp = SearchIndex::FileStamp::of(path);
    if (!stamp || stamp->size > IndexedNoteText::maxBytes)
        return false;
    const std::optional<QByteArray> folded = searchIndex->cachedBody(path, *stamp);
    // An empty text stands for a note that could not be read or decoded when it was
    // cached; it is read now and judged by what it holds.
    if (!folded || (folded->isEmpty() && stamp->size > 0))
        return false;
    return std::none_of(probes.cbegin(), probes.cend(),
                        [&folded](const QByteArray& probe) { return folded->contains(probe); });
}

std::mutex noteReadHookLock;
VaultFileOperations::NoteReadHook& noteReadHook()
{
    static VaultFileOperations::NoteReadHook hook;
    return hook;
}

void callNoteReadHook(const QString& path)
{
    VaultFileOperations::NoteReadHook hook;
    {
        const std::lock_guard guard(noteReadHookLock);
        hook = noteReadHook();
    }
    if (hook)
        hook(path);
}

} // namespace

VaultFileOperations::VaultFileOperations(VaultSession& vault, WorkspaceTabList& tabs, Window window, QObject* parent)
    : QObject(parent)
    , m_vault(vault)
    , m_tabs(tabs)
    , m_window(std::move(window))
{
}

VaultFileOperations::~VaultFileOperations()
{
    // Links of renames already made are rewritten whatever happens to the window.
    m_runningRewrite.waitForFinished();
    for (const Rewrite& rewrite : m_pendingRewrites) {
        for (const Rewritten& result : rewriteNotes(rewrite, rewrite.notes)) {
            if (result.failure)
                qCWarning(lcWorkspace).noquote() << "Links not rewritten in" << result.file + u':' << *result.failure;
        }
    }
}

void VaultFileOperations::setNoteReadHookForTesting(NoteReadHook hook)
{
    const std::lock_guard guard(noteReadHookLock);
    noteReadHook() = std::move(hook);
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
    const auto renamed = VaultService::shared().renameNote(old, *m_vault.activeVault(), newName);
    if (!renamed) {
        emit failed(renameNotePrefix + fileErrorText(renamed.error()));
        return;
    }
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
    rewriteLinksForRename(old, *renamed);
    m_vault.reloadVaultIndex();
    m_window.refreshDerivedState();
}

void VaultFileOperations::renameNote(const VaultNoteRef& note, const QString& newName)
{
    if (!m_vault.activeVault())
        return;
    if (refuseName(renameNotePrefix, newName, false))
        return;
    const auto renamed = VaultService::shared().renameNote(note, *m_vault.activeVault(), newName);
    if (!renamed) {
        emit failed(renameNotePrefix + fileErrorText(renamed.error()));
        return;
    }
    // The tabs of the note follow it; a copy that kept the id of its front matter is
    // another note, whose tab stays.
    m_tabs.moveNotes([&](const WorkspaceTab& tab) -> std::optional<VaultNoteRef> {
        if (showsNoteFile(tab, note))
            return *renamed;
        return std::nullopt;
    });
    followRenamedFile(note.absolutePath, renamed->absolutePath, renamed->title);
    rewriteLinksForRename(note, *renamed);
    m_vault.reloadVaultIndex();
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
}

std::shared_ptr<const LinkResolver> VaultFileOperations::currentResolver()
{
    std::shared_ptr<const LinkResolver> resolver = m_vault.linkResolver();
    // A rename applies while the notes still list the note under its old path and no
    // file is there any more.
    for (auto it = m_pendingRenames.begin(); it != m_pendingRenames.end();) {
        const std::optional<qsizetype> index = resolver->indexOfRelativePath(it->oldRelativePath);
        if (!index || QFileInfo::exists(it->oldAbsolutePath)
            || resolver->indexOfRelativePath(it->renamed.relativePath)) {
            it = m_pendingRenames.erase(it);
            continue;
        }
        resolver = LinkResolver::withReplaced(resolver, *index, it->renamed);
        ++it;
    }
    return resolver;
}

QString VaultFileOperations::Rewrite::rewritten(const VaultNoteRef& note, const QString& text) const
{
    const bool isRenamed = note.relativePath == links->after().notes()[links->renamed()].relativePath;
    return links->rewritten(text, isRenamed ? oldRelativePath : note.relativePath, note.relativePath);
}

void VaultFileOperations::rewriteLinksForRename(const VaultNoteRef& from, const VaultNoteRef& to)
{
    if (!m_vault.activeVault())
        return;
    if (LinkResolver::usableTargets(to).isEmpty()) {
        // No link could name the note by any of its names: links stay as they are.
        emit failed(L10n::f(QStringLiteral("workspace.vault.links_not_updated"), {to.title}));
        return;
    }
    const auto root = SafePath::canonical(m_vault.activeVault()->path);
    if (!root) {
        qCWarning(lcWorkspace).noquote() << "Links to" << from.relativePath << "not rewritten: the vault folder"
                                         << m_vault.activeVault()->path + u':' << fileErrorText(root.error());
        return;
    }
    const QUuid vaultId = m_vault.activeVault()->id;
    if (m_touchedVault != vaultId) {
        m_touchedVault = vaultId;
        m_touchedNotes.clear();
        m_pendingRenames.clear();
    }

    // The notes as they were before the rename, and as they are after it.
    const std::shared_ptr<const LinkResolver> before = currentResolver();
    const std::optional<qsizetype> renamed = before->indexOfRelativePath(from.relativePath);
    if (!renamed)
        return; // a note the vault's notes do not list: no link resolves to it
    auto links = std::make_shared<const LinkRewriter>(before, LinkResolver::withReplaced(before, *renamed, to),
                                                      *renamed);
    m_pendingRenames.append({from.relativePath, from.absolutePath, to});

    // The notes with links that match one of the note's names, before or after: only
    // their links can name it before or after the rename.
    QSet<QString> targets = before->keysOf(*renamed);
    targets.unite(links->after().keysOf(*renamed));
    QSet<QString> linking = m_touchedNotes;
    if (!targets.isEmpty()) {
        for (const BacklinkItem& item : m_vault.backlinks(targets, std::nullopt))
            linking.insert(item.source.absolutePath);
    }
    // The notes of open documents are looked at whatever the index says: an edit saved
    // just now may not be indexed yet.
    for (const std::shared_ptr<MarkdownDocument>& document : m_tabs.documents()) {
        if (const std::optional<QString>& file = document->fileURL()) {
            linking.insert(*file);
            linking.insert(PathForm::of(*file));
        }
    }
    // The renamed note's own links to itself.
    linking.insert(to.absolutePath);

    Rewrite rewrite{vaultId, *root, links, from.relativePath, {}, {}, links->probes(), &m_vault.searchIndex()};
    // Every note is looked at: those the index names are read, the others only when the
    // search cache cannot rule them out (in the background).
    for (const VaultNoteRef& note : links->after().notes()) {
        rewrite.notes.append(note);
        if (linking.contains(note.absolutePath)) {
            rewrite.linking.insert(note.absolutePath);
            m_touchedNotes.insert(note.absolutePath);
        }
    }
    m_pendingRewrites.push_back(std::move(rewrite));
    if (!m_rewriteRunning)
        startNextRewrite();
}

void VaultFileOperations::startNextRewrite()
{
    if (m_pendingRewrites.empty())
        return;
    Rewrite rewrite = std::move(m_pendingRewrites.front());
    m_pendingRewrites.pop_front();

    // The notes that documents show now are rewritten here, with their documents.
    QSet<QString> shown;
    for (const std::shared_ptr<MarkdownDocument>& document : m_tabs.documents()) {
        if (const std::optional<QString>& file = document->fileURL()) {
            shown.insert(*file);
            shown.insert(PathForm::of(*file));
        }
    }
    QList<VaultNoteRef> here;
    QList<VaultNoteRef> background;
    // A note that no document showed when the rename was made is resolved on disk only
    // in the background: the open documents were among the linking notes then.
    for (const VaultNoteRef& note : std::as_const(rewrite.notes)) {
        const bool isShown = shown.contains(note.absolutePath)
            || (rewrite.linking.contains(note.absolutePath) && shown.contains(PathForm::of(note.absolutePath)));
        (isShown ? here : background).append(note);
    }
    if (!here.isEmpty())
        applyRewritten(rewrite, rewriteNotes(rewrite, here));
    if (background.isEmpty()) {
        if (!here.isEmpty() && m_vault.activeVault() && m_vault.activeVault()->id == rewrite.vaultId)
            m_vault.reloadVaultIndex();
        emit linksRewritten();
        startNextRewrite();
        return;
    }

    m_rewriteRunning = true;
    m_runningRewrite = QtConcurrent::run([rewrite, background] { return rewriteNotes(rewrite, background); });
    Futures::then(m_runningRewrite, this, [this, rewrite](const QList<Rewritten>& rewritten) {
        m_rewriteRunning = false;
        applyRewritten(rewrite, rewritten);
        if (m_vault.activeVault() && m_vault.activeVault()->id == rewrite.vaultId)
            m_vault.reloadVaultIndex();
        emit linksRewritten();
        startNextRewrite();
    });
}

QList<VaultFileOperations::Rewritten> VaultFileOperations::rewriteNotes(const Rewrite& rewrite,
                                                                        const QList<VaultNoteRef>& notes)
{
    QList<Rewritten> results;
    for (const VaultNoteRef& note : notes) {
        if (!rewrite.linking.contains(note.absolutePath)
            && isRuledOutByCache(rewrite.probes, rewrite.searchIndex, note.absolutePath))
            continue;
        // Only a regular file inside the vault is read and written, never what a link
        // leads to outside of it.
        const auto target = SafePath::canonical(note.absolutePath);
        if (!target) {
            qCWarning(lcWorkspace).noquote()
                << "Links not rewritten in" << note.absolutePath + u':' << fileErrorText(target.error());
            continue;
        }
        if (!SafePath::isStrictlyInside(rewrite.root, *target))
            continue;
        // A link to another note of the vault shows that note's file, which is rewritten
        // as that note, once: a second pass over the new text would read the new links
        // as the rename left them and could turn them to other notes.
        if (*target != note.absolutePath && rewrite.links->after().indexOfPath(*target))
            continue;
        callNoteReadHook(*target);
        const auto read = SafeFileReader::readUtf8File(*target);
        if (!read) {
            // A note that is not UTF-8 is never touched.
            if (read.error().code != EILSEQ)
                qCWarning(lcWorkspace).noquote()
                    << "Links not rewritten in" << *target + u':' << fileErrorText(read.error());
            continue;
        }
        const QString& text = read->text;
        const QString rewritten = rewrite.rewritten(note, text);
        if (rewritten == text)
            continue;
        Rewritten result{note, *target, MarkdownDocument::checksum(text), MarkdownDocument::checksum(rewritten), {}};
        result.failure = writeAtomically(*target, rewritten);
        results.append(std::move(result));
    }
    return results;
}

void VaultFileOperations::applyRewritten(const Rewrite& rewrite, const QList<Rewritten>& rewritten)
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
        if (result.failure) {
            emit failed(L10n::f(QStringLiteral("workspace.vault.rewrite_links_failed"), {result.note.title, *result.failure}));
            continue;
        }
        // An open document of the note gets the same links; one that was in step with the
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
            const QString content = rewrite.rewritten(result.note, document->content());
            if (content != document->content()) {
                document->setContent(content);
                // The file holds the new links too: an unmodified document is as clean
                // as before; for one with edits, no earlier text is the file's any more.
                if (document->isModified())
                    document->forgetCleanState();
                else
                    document->markClean();
            }
            if (document->lastKnownDiskChecksum() == result.diskChecksum)
                document->setLastKnownDiskChecksum(result.newChecksum);
        }
    }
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
    const auto renamed = VaultService::shared().renameFolder(relativePath, *m_vault.activeVault(), newName);
    if (!renamed) {
        emit failed(renameFolderPrefix + fileErrorText(renamed.error()));
        return;
    }

    // The tabs of the notes inside the folder move with it: their notes and files.
    const auto oldFolder = SafePath::normalise(relativePath);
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
        emit failed(L10n::f(QStringLiteral("workspace.wikilink.needs_vault"), {name}));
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
        emit failed(createNotePrefix
                    + fileErrorText(FileError::withMessage(
                        EINVAL, name, L10n::f(QStringLiteral("workspace.wikilink.path_outside"), {name}))));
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
