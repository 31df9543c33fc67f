#include "workspaceviewmodel.h"

#include <QThreadPool>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

#include "documents/safefilereader.h"
#include "foundation/commandbus.h"
#include "settings/appsettings.h"
#include "settings/commandregistry.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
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

// The user-perceived characters of text.
QList<QStringView> characters(QStringView text)
{
    QList<QStringView> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        result.append(text.sliced(start, end - start));
        start = end;
    }
    return result;
}

} // namespace

WorkspaceViewModel::WorkspaceViewModel(QObject* parent)
    : QObject(parent)
    , m_searchIndex(SearchIndex::shared())
{
    m_document = makeUntitledDocument();
    m_openTabs.append(WorkspaceTab(QUuid::createUuid(), std::nullopt, m_document, true));
    m_activeTabID = m_openTabs.first().id();
    bindDocumentState();
    registerCommands();
    refreshDerivedState();
    observeLocaleChanges();
    // The window created last is the scripting target until another one takes it.
    makeScriptingTarget();
    loadDefaultWorkspaceFolderIfNeeded();
}

WorkspaceViewModel::~WorkspaceViewModel()
{
    // Background scans stop at their next entry; their results find no window.
    if (m_indexBuildCancelToken)
        m_indexBuildCancelToken->cancel();
    if (m_reloadCancelToken)
        m_reloadCancelToken->cancel();
    // A finishing task posts its result to this object from a pool thread; let every
    // task (cancelled ones end at their next entry) finish before this object goes, so
    // no post can race its destruction.
    QThreadPool::globalInstance()->waitForDone();
}

// --- Lifecycle

namespace {

// The view model the scripting bridge acts on; it clears itself when that one goes.
QPointer<WorkspaceViewModel>& scriptingTargetPointer()
{
    static QPointer<WorkspaceViewModel> target;
    return target;
}

// What "Untitled" reads in each interface language.
bool isUntitledTitle(const QString& title)
{
    static const QStringList titles = {QStringLiteral("Unbenannt"),  QStringLiteral("Untitled"),
                                       QStringLiteral("Sans titre"), QStringLiteral("Sin título"),
                                       QStringLiteral("Senza titolo"), QStringLiteral("Без названия")};
    return titles.contains(title);
}

struct WorkspaceCommand {
    const char* name; // the command's id below "workspace."
    const char* titleKey;
    const char* shortcut; // null for none
    const char* notification;
};

// The workspace commands of the command palette; each posts its notification.
constexpr WorkspaceCommand workspaceCommands[] = {
    {"open_vault", "app.scrivletapp.open_folder_as_vault", "Cmd+Shift+O", "openVault"},
    {"new_note", "app.scrivletapp.new_note_in_vault", nullptr, "createVaultNote"},
    {"new_folder", "app.scrivletapp.new_folder_in_vault", nullptr, "createVaultFolder"},
    {"quick_switcher", "app.scrivletapp.quick_switcher", "Cmd+O", "openQuickSwitcher"},
    {"global_search", "app.scrivletapp.global_search", "Cmd+Shift+F", "openGlobalSearch"},
    {"command_palette", "app.scrivletapp.command_palette", "Cmd+P", "openCommandPalette"},
    {"mirror_sync", "app.scrivletapp.mirror_sync_workspace_graph", nullptr, "mirrorActiveVault"},
};

} // namespace

WorkspaceViewModel* WorkspaceViewModel::scriptingTarget()
{
    return scriptingTargetPointer().data();
}

void WorkspaceViewModel::makeScriptingTarget()
{
    scriptingTargetPointer() = this;
}

QString WorkspaceViewModel::untitledTitle()
{
    return L10n::f(QStringLiteral("workspace.untitled_document"));
}

std::shared_ptr<MarkdownDocument> WorkspaceViewModel::makeUntitledDocument()
{
    return std::make_shared<MarkdownDocument>(untitledTitle(), QString(), Timestamp::now());
}

void WorkspaceViewModel::bindDocumentState()
{
    disconnect(m_documentConnection);
    MarkdownDocument* document = m_document.get();
    m_boundContent = document->content();
    m_boundTitle = document->title();
    m_boundFileURL = document->fileURL();
    m_documentConnection = connect(document, &MarkdownDocument::changed, this, [this, document] {
        if (document == m_document.get())
            documentDidChange();
    });
    refreshDerivedState();
}

void WorkspaceViewModel::documentDidChange()
{
    emit documentStateChanged();
    bool refresh = false;
    if (const QString& content = m_document->content();
        !content.isSharedWith(m_boundContent) && content != m_boundContent) {
        m_boundContent = content;
        // The first edit of a preview tab makes it a tab of its own.
        if (m_activeTabID) {
            if (const qsizetype index = tabIndex(*m_activeTabID); index >= 0 && !m_openTabs[index].isPinned()) {
                QList<WorkspaceTab> tabs = m_openTabs;
                tabs[index].setIsPinned(true);
                setOpenTabs(tabs);
            }
        }
        refresh = true;
    }
    if (m_document->title() != m_boundTitle) {
        m_boundTitle = m_document->title();
        refresh = true;
    }
    if (m_document->fileURL() != m_boundFileURL) {
        m_boundFileURL = m_document->fileURL();
        refresh = true;
    }
    if (refresh)
        refreshDerivedState();
}

void WorkspaceViewModel::observeLocaleChanges()
{
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this,
            [this] { retitleUntitledDocuments(); });
}

void WorkspaceViewModel::retitleUntitledDocuments()
{
    const QString title = untitledTitle();
    for (const WorkspaceTab& tab : std::as_const(m_openTabs)) {
        MarkdownDocument& document = *tab.document();
        if (!document.fileURL() && !document.isModified()
            && (isUntitledTitle(document.title()) || document.title() == title))
            document.setTitle(title);
    }
}

void WorkspaceViewModel::registerCommands()
{
    const QString category = L10n::f(QStringLiteral("app.scrivletapp.workspace"));
    for (const WorkspaceCommand& command : workspaceCommands) {
        const QString notification = QString::fromLatin1(command.notification);
        CommandRegistry::shared().registerCommand(AppCommand{
            QStringLiteral("workspace.") + QString::fromLatin1(command.name),
            L10n::f(QString::fromLatin1(command.titleKey)),
            category,
            command.shortcut ? std::optional<QString>(QString::fromLatin1(command.shortcut)) : std::nullopt,
            [notification] { CommandBus::shared().post(notification); },
        });
    }
}

void WorkspaceViewModel::loadDefaultWorkspaceFolderIfNeeded()
{
    if (m_activeVault)
        return;
    const std::optional<QByteArray>& bookmark = AppSettings::shared().defaultWorkspaceFolderBookmark();
    if (!bookmark)
        return;
    // A bookmark is the folder's path; one that names no absolute path cannot be
    // resolved, and the window opens without a vault, silently.
    const QString path = QFile::decodeName(*bookmark);
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(u'\0')))
        return;
    // A bookmark whose folder is gone is stale. It would be renewed with a bookmark of
    // the resolved folder, which can be made only of a folder that is there, so the
    // stored one stays; opening the vault reports the missing folder.
    openVault(path, std::nullopt);
}

void WorkspaceViewModel::setIsDirty(bool dirty)
{
    m_isDirty = dirty;
    emit isDirtyChanged();
}

void WorkspaceViewModel::setIsLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void WorkspaceViewModel::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessage = message;
    emit errorMessageChanged();
}

void WorkspaceViewModel::setExternalChangeConflict(bool conflict)
{
    m_externalChangeConflict = conflict;
    emit externalChangeConflictChanged();
}

// --- Tabs and the current document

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
        if (const qsizetype i = tabIndex(*m_activeTabID); i >= 0 && m_openTabs[i].document() != m_document) {
            QList<WorkspaceTab> tabs = m_openTabs;
            tabs[i].setDocument(m_document);
            setOpenTabs(tabs);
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
        const BacklinkIndex::NoteLinks links = BacklinkIndex::NoteLinks::of(text->text);
        for (const BacklinkIndex::IndexedLink& link : links.links) {
            if (BacklinkIndex::matches(link, targets)) {
                items.append(BacklinkIndex::item(note, links, link));
                break;
            }
        }
    }
    return items;
}

namespace {

// The link key of a text of ASCII characters alone: the general rules, in one pass.
QString asciiLinkKey(QStringView text)
{
    const auto isUpper = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    const auto isLower = [](char16_t c) { return c >= u'a' && c <= u'z'; };
    QString key(text.size() * 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(key.data());
    qsizetype length = 0;
    bool lastWasHyphen = false;
    const auto separate = [&] {
        if (!lastWasHyphen && length > 0) {
            out[length++] = u'-';
            lastWasHyphen = true;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i > 0 && isUpper(c)) {
            const char16_t previous = text[i - 1].unicode();
            if (isLower(previous) || (isUpper(previous) && i + 1 < text.size() && isLower(text[i + 1].unicode())))
                separate(); // the blank put between camel-case words
        }
        if (isUpper(c) || isLower(c) || (c >= u'0' && c <= u'9') || c == u'-') {
            out[length++] = isUpper(c) ? char16_t(c + 0x20) : c;
            lastWasHyphen = c == u'-';
        } else {
            separate();
        }
    }
    while (length > 0 && out[length - 1] == u'-')
        --length;
    key.truncate(length);
    return key;
}

} // namespace

QString WorkspaceViewModel::normalizeForLink(QStringView input)
{
    if (std::all_of(input.begin(), input.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return asciiLinkKey(input);
    const QString text = input.toString().normalized(QString::NormalizationForm_C);
    // Below U+0300 every code unit is a character of its own.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
    const QList<QStringView> clusters = plain ? QList<QStringView>() : characters(text);
    const qsizetype count = plain ? text.size() : clusters.size();
    const auto character = [&](qsizetype i) { return plain ? QStringView(text).sliced(i, 1) : clusters[i]; };

    // Camel-case words apart, judged by the first scalar of each character.
    QString words;
    words.reserve(text.size() + 8);
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && isUpperCaseLetter(firstScalar(character(i)))) {
            const char32_t previous = firstScalar(character(i - 1));
            const bool nextIsLower = i + 1 < count && isLowerCaseLetter(firstScalar(character(i + 1)));
            if (isLowerCaseLetter(previous) || (isUpperCaseLetter(previous) && nextIsLower))
                words += u' ';
        }
        words += character(i);
    }

    // Lower-case letters, digits and "-" stay; every run of anything else becomes one
    // "-", except at the start.
    const QString lowered = words.toLower();
    QString key;
    key.reserve(lowered.size());
    bool lastWasHyphen = false;
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        char32_t c = lowered[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < lowered.size() && lowered[i + 1].isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(lowered[i], lowered[i + 1]);
        const bool allowed = c == U'-' || (c < 0x80 ? (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')
                                                     : isLowerCaseLetter(c)
                                                           || QChar::category(c) == QChar::Number_DecimalDigit);
        if (allowed) {
            key += lowered[i];
            if (pair)
                key += lowered[i + 1];
            lastWasHyphen = c == U'-';
        } else if (!lastWasHyphen && !key.isEmpty()) {
            key += u'-';
            lastWasHyphen = true;
        }
        if (pair)
            ++i;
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

// --- File-system events (the lazy tree and the watcher are in workspaceviewmodel_lazytree.cpp)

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
