#include "workspaceviewmodel.h"

#include <QFile>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <sys/stat.h>

#include "documents/safefilereader.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "vault/canonicalmatch.h"
#include "vault/vaultlistingservice.h"

namespace {

// --- Link keys

bool isUpperCaseLetter(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase;
}

bool isLowerCaseLetter(char32_t c)
{
    return QChar::category(c) == QChar::Letter_Lowercase;
}

char32_t firstScalar(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// The user-perceived characters of text. Below U+0300 nothing combines with its
// neighbour in a way that matters for link keys, so such texts are cut per code unit.
QList<QStringView> characters(QStringView text)
{
    QList<QStringView> result;
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
    if (plain) {
        result.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            result.append(text.sliced(i, 1));
        return result;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        result.append(text.sliced(start, end - start));
        start = end;
    }
    return result;
}

// --- Lazy tree

LazyFolderNode updatingNode(const LazyFolderNode& node, const QString& id,
                            const std::function<void(LazyFolderNode&)>& transform)
{
    LazyFolderNode copy = node;
    if (node.id == id) {
        transform(copy);
        return copy;
    }
    if (copy.children) {
        for (LazyFolderNode& child : *copy.children)
            child = updatingNode(child, id, transform);
    }
    return copy;
}

std::optional<LazyFolderNode> findNode(const LazyFolderNode& node, const QString& id)
{
    if (node.id == id)
        return node;
    if (node.children) {
        for (const LazyFolderNode& child : *node.children) {
            if (auto found = findNode(child, id))
                return found;
        }
    }
    return std::nullopt;
}

void collectVisiblePaths(const LazyFolderNode& node, QStringList& paths)
{
    if (node.isLeaf || !node.children)
        return;
    if (!node.id.isEmpty())
        paths.append(node.id);
    for (const LazyFolderNode& child : *node.children)
        collectVisiblePaths(child, paths);
}

void findParent(const LazyFolderNode& node, const QString& path, int depth, std::optional<QString>& bestId,
                int& bestDepth)
{
    if (node.isLeaf)
        return;
    const bool holds = path == node.absolutePath || path.startsWith(node.absolutePath + u'/');
    if (holds && depth > bestDepth) {
        bestId = node.id;
        bestDepth = depth;
    }
    if (node.children) {
        for (const LazyFolderNode& child : *node.children)
            findParent(child, path, depth + 1, bestId, bestDepth);
    }
}

// The id of the deepest listed or unlisted folder below the root that holds path.
std::optional<QString> findParentId(const QString& path, const LazyFolderNode& root)
{
    std::optional<QString> bestId;
    int bestDepth = 0;
    findParent(root, path, 0, bestId, bestDepth);
    return bestId;
}

QSet<QString> skipFolderSet()
{
    const QStringList& names = AppSettings::shared().vaultScanSkipFolders();
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

WorkspaceViewModel::WorkspaceViewModel(QObject* parent)
    : QObject(parent)
    , m_searchIndex(SearchIndex::shared())
{
    m_document = std::make_shared<MarkdownDocument>(L10n::f(QStringLiteral("workspace.untitled_document")),
                                                    QString(), Timestamp::now());
    m_openTabs.append(WorkspaceTab(QUuid::createUuid(), std::nullopt, m_document, true));
    m_activeTabID = m_openTabs.first().id();
    refreshDerivedState();
}

WorkspaceViewModel::~WorkspaceViewModel()
{
    // Background scans stop at their next entry; their results find no window.
    if (m_indexBuildCancelToken)
        m_indexBuildCancelToken->cancel();
    if (m_reloadCancelToken)
        m_reloadCancelToken->cancel();
}

// --- Tabs and the current document

std::optional<WorkspaceTab> WorkspaceViewModel::activeTab() const
{
    if (!m_activeTabID)
        return std::nullopt;
    for (const WorkspaceTab& tab : m_openTabs) {
        if (tab.id() == *m_activeTabID)
            return tab;
    }
    return std::nullopt;
}

void WorkspaceViewModel::appendOrActivateTab(std::shared_ptr<MarkdownDocument> document,
                                             const std::optional<VaultNoteRef>& ref)
{
    Q_ASSERT(document);
    QList<WorkspaceTab> tabs = m_openTabs;
    qsizetype chosen = -1;
    for (qsizetype i = 0; i < tabs.size() && chosen < 0; ++i) {
        const WorkspaceTab& tab = tabs[i];
        const bool same = ref ? tab.noteRef() && tab.noteRef()->noteId == ref->noteId
                              : document->fileURL() && tab.document()->fileURL() == document->fileURL();
        if (same)
            chosen = i;
    }
    if (chosen < 0 && document->fileURL()) {
        for (qsizetype i = 0; i < tabs.size() && chosen < 0; ++i) {
            if (tabs[i].isEmptyUntitled())
                chosen = i;
        }
    }
    if (chosen >= 0) {
        tabs[chosen].setDocument(document);
        tabs[chosen].setNoteRef(ref);
    } else {
        tabs.append(WorkspaceTab(QUuid::createUuid(), ref, document, true));
        chosen = tabs.size() - 1;
    }
    const QUuid id = tabs[chosen].id();
    setOpenTabs(tabs);
    setActiveTabID(id);
    setDocument(std::move(document));
    refreshDerivedState();
}

QSet<QString> WorkspaceViewModel::modifiedNoteIDs() const
{
    QSet<QString> ids;
    for (const WorkspaceTab& tab : m_openTabs) {
        if (tab.noteRef() && tab.document()->isModified())
            ids.insert(tab.noteRef()->noteId);
    }
    return ids;
}

// --- Derived state

void WorkspaceViewModel::refreshDerivedState()
{
    if (m_activeTabID) {
        for (qsizetype i = 0; i < m_openTabs.size(); ++i) {
            if (m_openTabs[i].id() == *m_activeTabID) {
                QList<WorkspaceTab> tabs = m_openTabs;
                tabs[i].setDocument(m_document);
                setOpenTabs(tabs);
                break;
            }
        }
    }
    setDocumentProperties(m_document->parsedProperties());
    setBacklinks(resolveBacklinks());
}

QSet<QString> WorkspaceViewModel::backlinkTargets() const
{
    QStringList names{m_document->title()};
    if (const auto& file = m_document->fileURL()) {
        const QString name = file->section(u'/', -1);
        const qsizetype dot = name.lastIndexOf(u'.');
        names.append(dot > 0 ? name.left(dot) : name);
    }
    if (const auto tab = activeTab(); tab && tab->noteRef()) {
        names.append(tab->noteRef()->relativePath);
        names.append(tab->noteRef()->noteId);
    }
    QSet<QString> targets;
    for (const QString& name : std::as_const(names)) {
        const QString lowered = CanonicalMatch::folded(name);
        if (lowered.isEmpty())
            continue;
        targets.insert(lowered);
        // A name of punctuation alone has an empty key, which must not stand for it.
        if (const QString key = normalizeForLink(lowered); !key.isEmpty())
            targets.insert(key);
    }
    return targets;
}

QList<BacklinkItem> WorkspaceViewModel::resolveBacklinks() const
{
    if (m_vaultNotes.isEmpty())
        return {};
    const QSet<QString> targets = backlinkTargets();
    if (targets.isEmpty())
        return {};
    const std::optional<QString>& excludedPath = m_document->fileURL();
    if (m_backlinkIndex && m_backlinkIndexCurrent)
        return m_backlinkIndex->backlinks(targets, excludedPath);
    return resolveBacklinksFromFiles(targets, excludedPath);
}

QList<BacklinkItem> WorkspaceViewModel::resolveBacklinksFromFiles(const QSet<QString>& targets,
                                                                  const std::optional<QString>& excludedPath) const
{
    QList<BacklinkItem> items;
    for (const VaultNoteRef& note : m_vaultNotes) {
        if (excludedPath && *excludedPath == note.absolutePath)
            continue;
        const auto text = SafeFileReader::readUtf8File(note.absolutePath);
        if (!text)
            continue;
        for (const BacklinkIndex::IndexedLink& link : BacklinkIndex::linksOf(text->text)) {
            if (BacklinkIndex::matches(link, targets)) {
                items.append(BacklinkIndex::item(note, link));
                break;
            }
        }
    }
    return items;
}

QString WorkspaceViewModel::normalizeForLink(QStringView input)
{
    const QString text = input.toString().normalized(QString::NormalizationForm_C);
    const QList<QStringView> chars = characters(text);

    QString words;
    words.reserve(text.size() + 8);
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (i > 0 && isUpperCaseLetter(firstScalar(chars[i]))) {
            const char32_t previous = firstScalar(chars[i - 1]);
            const bool nextIsLower = i + 1 < chars.size() && isLowerCaseLetter(firstScalar(chars[i + 1]));
            if (isLowerCaseLetter(previous) || (isUpperCaseLetter(previous) && nextIsLower))
                words += u' ';
        }
        words += chars[i];
    }

    const QString lowered = words.toLower();
    QString key;
    key.reserve(lowered.size());
    bool lastWasHyphen = false;
    for (const char32_t c : lowered.toUcs4()) {
        const bool allowed = isLowerCaseLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit || c == U'-';
        if (allowed) {
            key += QString::fromUcs4(&c, 1);
            lastWasHyphen = c == U'-';
        } else if (!lastWasHyphen && !key.isEmpty()) {
            key += u'-';
            lastWasHyphen = true;
        }
    }
    while (key.endsWith(u'-'))
        key.chop(1);
    return key;
}

VaultNoteStatus WorkspaceViewModel::status(const VaultNoteRef& note) const
{
    VaultNoteStatus status;
    status.modifiedInEditor = modifiedNoteIDs().contains(note.noteId);
    const auto pushed = m_noteSyncRecord.constFind(note.noteId);
    if (pushed == m_noteSyncRecord.cend()) {
        status.sync = VaultNoteStatus::SyncState::unknown;
        return status;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(note.absolutePath).constData(), &st) != 0) {
        status.sync = VaultNoteStatus::SyncState::pushed;
        return status;
    }
    const Timestamp modified =
        Timestamp::fromUnixSeconds(double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9);
    status.sync = modified > pushed->addingSeconds(2.0) ? VaultNoteStatus::SyncState::modified
                                                        : VaultNoteStatus::SyncState::pushed;
    return status;
}

// --- Published properties

void WorkspaceViewModel::setDocument(std::shared_ptr<MarkdownDocument> document)
{
    m_document = std::move(document);
    emit documentChanged();
}

void WorkspaceViewModel::setOpenTabs(const QList<WorkspaceTab>& tabs)
{
    m_openTabs = tabs;
    emit openTabsChanged();
}

void WorkspaceViewModel::setActiveTabID(const std::optional<QUuid>& id)
{
    m_activeTabID = id;
    emit activeTabIDChanged();
}

void WorkspaceViewModel::setShowExportPanel(bool show)
{
    m_showExportPanel = show;
    emit showExportPanelChanged();
}

void WorkspaceViewModel::setActiveVault(const std::optional<VaultDescriptor>& vault)
{
    const bool sameVault = m_activeVault.has_value() == vault.has_value()
        && (!vault || (m_activeVault->id == vault->id && m_activeVault->enumerationMode == vault->enumerationMode));
    if (!sameVault) {
        // Rescans of the vault shown so far must not publish into this one.
        ++m_scanGeneration;
        m_reloadPending = false;
        if (m_reloadCancelToken)
            m_reloadCancelToken->cancel();
    }
    m_activeVault = vault;
    emit activeVaultChanged();
}

void WorkspaceViewModel::setVaultNotes(const QList<VaultNoteRef>& notes)
{
    m_vaultNotes = notes;
    m_backlinkIndexCurrent = false;
    emit vaultNotesChanged();
}

void WorkspaceViewModel::setVaultFolders(const QStringList& folders)
{
    m_vaultFolders = folders;
    emit vaultFoldersChanged();
}

void WorkspaceViewModel::setBacklinks(const QList<BacklinkItem>& backlinks)
{
    m_backlinks = backlinks;
    emit backlinksChanged();
}

void WorkspaceViewModel::setDocumentProperties(const QList<DocumentProperty>& properties)
{
    m_documentProperties = properties;
    emit documentPropertiesChanged();
}

void WorkspaceViewModel::setIndexBuildProgress(const std::optional<IndexBuildProgress>& progress)
{
    m_indexBuildProgress = progress;
    emit indexBuildProgressChanged();
}

void WorkspaceViewModel::setLazyTreeRoot(const std::optional<LazyFolderNode>& root)
{
    m_lazyTreeRoot = root;
    emit lazyTreeRootChanged();
}

void WorkspaceViewModel::setShowCapReachedDialog(bool show)
{
    m_showCapReachedDialog = show;
    emit showCapReachedDialogChanged();
}

void WorkspaceViewModel::setNoteSyncRecord(const NoteSyncRecord& record)
{
    m_noteSyncRecord = record;
    emit noteSyncRecordChanged();
}

// --- Lazy tree and file-system events

QFuture<void> WorkspaceViewModel::loadChildren(const LazyFolderNode& node)
{
    if (!m_activeVault || node.isLeaf)
        return QtFuture::makeReadyFuture();
    const VaultDescriptor vault = *m_activeVault;
    const QString id = node.id;
    if (m_lazyTreeRoot)
        setLazyTreeRoot(updatingNode(*m_lazyTreeRoot, id, [](LazyFolderNode& n) { n.isLoading = true; }));
    const QSet<QString> skipFolders = skipFolderSet();
    const std::optional<QString> relativePath = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    return QtConcurrent::run([vault, relativePath, skipFolders] {
               return VaultListingService().listChildren(relativePath, vault, skipFolders);
           })
        .then(this, [this, vaultId = vault.id, id](const QList<LazyFolderNode>& children) {
            if (!m_activeVault || m_activeVault->id != vaultId
                || m_activeVault->enumerationMode != VaultEnumerationMode::lazyTree)
                return;
            if (m_lazyTreeRoot) {
                setLazyTreeRoot(updatingNode(*m_lazyTreeRoot, id, [&children](LazyFolderNode& n) {
                    n.children = children;
                    n.isLoading = false;
                }));
            }
            updateWatcherPaths();
        });
}

void WorkspaceViewModel::updateWatcherPaths()
{
    if (!m_activeVault || m_activeVault->enumerationMode != VaultEnumerationMode::lazyTree)
        return;
    QStringList paths;
    if (m_lazyTreeRoot)
        collectVisiblePaths(*m_lazyTreeRoot, paths);
    if (m_fsWatcher)
        m_fsWatcher->updateWatchedPaths(paths.isEmpty() ? std::nullopt : std::optional<QStringList>(paths));
}

void WorkspaceViewModel::startWatcher(const VaultDescriptor& vault, VaultEnumerationMode mode)
{
    m_fsWatcher.reset();
    auto watcher = std::make_unique<VaultFSEventWatcher>();
    const QPointer<WorkspaceViewModel> self(this);
    watcher->start(vault.path, std::nullopt, [self, mode](const VaultFSEventWatcher::Event& event) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [self, event, mode] {
                if (self)
                    self->handleFSEvent(event, mode);
            },
            Qt::QueuedConnection);
    });
    m_fsWatcher = std::move(watcher);
}

void WorkspaceViewModel::handleFSEvent(const VaultFSEventWatcher::Event& event, VaultEnumerationMode mode)
{
    // Whatever changed, no cached text of it may answer a search any more.
    m_searchIndex.invalidate(event.path);
    forgetNoteLinks(event.path);
    if (event.kind == VaultFSEventWatcher::Event::Kind::renamed) {
        m_searchIndex.invalidate(event.toPath);
        forgetNoteLinks(event.toPath);
    }

    if (mode == VaultEnumerationMode::indexedVault) {
        reloadVaultIndex();
        return;
    }
    if (!m_lazyTreeRoot)
        return;
    const std::optional<QString> parentId = findParentId(event.path, *m_lazyTreeRoot);
    if (!parentId)
        return;
    if (auto node = findNode(*m_lazyTreeRoot, *parentId)) {
        QMetaObject::invokeMethod(
            this, [this, folder = *node] { loadChildren(folder); }, Qt::QueuedConnection);
    }
}

void WorkspaceViewModel::forgetNoteLinks(const QString& path)
{
    if (m_noteLinkCache.remove(path))
        return;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return; // a file that was not read yet
    const QString folder = path + u'/';
    for (auto it = m_noteLinkCache.begin(); it != m_noteLinkCache.end();) {
        if (it.key().startsWith(folder))
            it = m_noteLinkCache.erase(it);
        else
            ++it;
    }
}
