#include "workspaceviewmodel.h"
#include "pathform.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include "documents/documenttextjob.h"
#include "foundation/commandbus.h"
#include "foundation/isolatedtext.h"
#include "foundation/keyvaluestore.h"
#include "settings/appsettings.h"
#include "settings/commandregistry.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "workspacelog.h"

namespace {

// The view model the scripting bridge acts on; it clears itself when that one goes.
QPointer<WorkspaceViewModel>& scriptingTargetPointer()
{
    static QPointer<WorkspaceViewModel> target;
    return target;
}

struct WorkspaceCommand {
    const char* name; // the command's id below "workspace."
    const char* titleKey;
    // The row of the menus' shortcut table with the same effect, as its group and item
    // ("workspace", "quick_switcher"); null for none.
    const char* shortcutGroup;
    const char* shortcutItem;
    const char* notification;
};

// The workspace commands of the command palette; each posts its notification.
constexpr WorkspaceCommand workspaceCommands[] = {
    {"open_vault", "app.scrivletapp.open_folder_as_vault", "file", "open_folder_as_vault", "openVault"},
    {"new_note", "app.scrivletapp.new_note_in_vault", nullptr, nullptr, "createVaultNote"},
    {"new_folder", "app.scrivletapp.new_folder_in_vault", nullptr, nullptr, "createVaultFolder"},
    {"quick_switcher", "app.scrivletapp.quick_switcher", "workspace", "quick_switcher", "openQuickSwitcher"},
    {"global_search", "app.scrivletapp.global_search", "workspace", "global_search", "openGlobalSearch"},
    {"command_palette", "app.scrivletapp.command_palette", "workspace", "command_palette", "openCommandPalette"},
    {"mirror_sync", "app.scrivletapp.mirror_sync_workspace_graph", nullptr, nullptr, "mirrorActiveVault"},
};

} // namespace

WorkspaceViewModel::WorkspaceViewModel(QObject* parent)
    : QObject(parent)
    , m_documents(m_tabs)
    , m_vault(SearchIndex::shared())
    , m_noteSync(KeyValueStore::shared())
    , m_fileOperations(m_vault, m_tabs,
                       VaultFileOperations::Window{
                           [this] { createNewDocument(); },
                           [this](const VaultNoteRef& note, std::function<void()> shown) {
                               openNote(note, false, std::move(shown));
                           },
                           [this](const WorkspaceTab& tab) { closeTab(tab, true); },
                           [this](const QString& title) { updateTitle(title); },
                           [this] { refreshDerivedState(); },
                           [this] { return m_documents.isSaving(); },
                           [this] { m_documents.waitForRunningWrite(); },
                           [this] { return m_documents.fileBeingSaved(); },
                           [this] { return m_loads.isReading(); },
                       })
    , m_propertiesJob(new DocumentTextJob(this))
{
    connectParts();
    bindDocumentState();
    registerCommands();
    refreshDerivedState();
    observeLocaleChanges();
    // The window created last is the scripting target until another one takes it.
    makeScriptingTarget();
    loadDefaultWorkspaceFolderIfNeeded();
}

// The parts go in the reverse order of their making; the vault session's indexer
// cancels the window's own scans and waits for them alone.
WorkspaceViewModel::~WorkspaceViewModel() = default;

// --- Lifecycle

void WorkspaceViewModel::connectParts()
{
    // Every change of a part is published under the model's own signal.
    connect(&m_tabs, &WorkspaceTabList::documentChanged, this, &WorkspaceViewModel::documentChanged);
    connect(&m_tabs, &WorkspaceTabList::openTabsChanged, this, &WorkspaceViewModel::openTabsChanged);
    connect(&m_tabs, &WorkspaceTabList::activeTabIDChanged, this, &WorkspaceViewModel::activeTabIDChanged);
    connect(&m_tabs, &WorkspaceTabList::tabShown, this, &WorkspaceViewModel::tabShown);

    connect(&m_documents, &DocumentSession::isDirtyChanged, this, &WorkspaceViewModel::isDirtyChanged);
    // A rewrite of links that waits for the saves goes on once they are done, after what
    // their ends set off.
    connect(
        &m_documents, &DocumentSession::savesEnded, &m_fileOperations, [this] { m_fileOperations.savesEnded(); },
        Qt::QueuedConnection);
    // A save of a note whose links are rewritten for its open document waits for that
    // rewrite, and then takes the new links with it.
    m_documents.setSaveHold([this](const QString& path) { return m_fileOperations.holdsSaveOf(path); },
                            [this] { m_fileOperations.finishShownRewrite(); });
    connect(&m_fileOperations, &VaultFileOperations::shownNotesRewritten, &m_documents,
            &DocumentSession::releaseHeldSaves);
    // A rewrite in the background leaves the file a save writes alone from the start.
    connect(&m_documents, &DocumentSession::savingChanged, &m_fileOperations,
            [this] { m_fileOperations.savingChanged(); });
    connect(&m_documents, &DocumentSession::isLoadingChanged, this, &WorkspaceViewModel::isLoadingChanged);
    connect(&m_loads, &DocumentLoads::readingChanged, this, [this](bool reading) {
        setIsLoading(reading);
        if (!reading)
            m_fileOperations.readsEnded();
    });
    connect(&m_loads, &DocumentLoads::readsChanged, this, &WorkspaceViewModel::awaitedReadsChanged);
    connect(&m_documents, &DocumentSession::externalChangeConflictChanged, this,
            &WorkspaceViewModel::externalChangeConflictChanged);
    connect(&m_documents, &DocumentSession::documentStateChanged, this, &WorkspaceViewModel::documentStateChanged);
    // The first edit of a preview tab makes it a tab of its own.
    connect(&m_documents, &DocumentSession::contentChanged, this, [this] {
        m_tabs.pinActiveTab();
        refreshDerivedState();
    });
    connect(&m_documents, &DocumentSession::nameChanged, this, [this] { refreshDerivedState(); });

    connect(&m_vault, &VaultSession::activeVaultChanged, this, &WorkspaceViewModel::activeVaultChanged);
    connect(&m_vault, &VaultSession::vaultNotesChanged, this, &WorkspaceViewModel::vaultNotesChanged);
    connect(&m_vault, &VaultSession::vaultFoldersChanged, this, &WorkspaceViewModel::vaultFoldersChanged);
    connect(&m_vault, &VaultSession::indexBuildProgressChanged, this, &WorkspaceViewModel::indexBuildProgressChanged);
    connect(&m_vault, &VaultSession::expandedIndexedFoldersChanged, this,
            &WorkspaceViewModel::expandedIndexedFoldersChanged);
    connect(&m_vault.lazyTree(), &LazyVaultTree::rootChanged, this, &WorkspaceViewModel::lazyTreeRootChanged);
    connect(&m_vault.lazyTree(), &LazyVaultTree::expandedFoldersChanged, this,
            &WorkspaceViewModel::expandedLazyFoldersChanged);
    connect(&m_vault, &VaultSession::vaultOpened, this, [this] { loadNoteSyncRecord(); });
    // Backlinks are resolved once the published index can answer without keeping the
    // main thread waiting.
    connect(&m_vault, &VaultSession::notesPublished, this, [this] {
        emit vaultListsPublished();
        if (m_vault.backlinksAnswerAtOnce())
            refreshBacklinks();
    });
    connect(&m_vault, &VaultSession::backlinksReady, this, [this] { refreshBacklinks(); });
    connect(&m_vault, &VaultSession::capReached, this, [this] { setShowCapReachedDialog(true); });

    connect(&m_noteSync, &NoteSyncRecordStore::recordChanged, this, &WorkspaceViewModel::noteSyncRecordChanged);

    const auto showError = [this](const QString& message) { setErrorMessage(message); };
    connect(&m_documents, &DocumentSession::failed, this, [this](const QString& message) {
        if (m_failuresOfOpen)
            m_failuresOfOpen->append(message);
        else
            setErrorMessage(message);
    });
    connect(&m_vault, &VaultSession::failed, this, showError);
    connect(&m_fileOperations, &VaultFileOperations::failed, this, showError);
}

WorkspaceViewModel* WorkspaceViewModel::scriptingTarget()
{
    return scriptingTargetPointer().data();
}

void WorkspaceViewModel::makeScriptingTarget()
{
    scriptingTargetPointer() = this;
}

void WorkspaceViewModel::observeLocaleChanges()
{
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, [this] {
        m_tabs.retitleUntitledDocuments();
        // The palette lists the commands under their names in the new language at once.
        registerCommands();
    });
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
            std::nullopt,
            [notification] { CommandBus::shared().post(notification); },
            command.shortcutGroup ? std::optional<QString>(QString::fromLatin1(command.shortcutGroup) + u'.'
                                                           + QString::fromLatin1(command.shortcutItem))
                                  : std::nullopt,
        });
    }
}

void WorkspaceViewModel::loadDefaultWorkspaceFolderIfNeeded()
{
    if (activeVault())
        return;
    const std::optional<QByteArray>& bookmark = AppSettings::shared().defaultWorkspaceFolderBookmark();
    if (!bookmark)
        return;
    // A bookmark is the folder's path; one that names no absolute path cannot be
    // resolved, and the window opens without a vault.
    const QString path = QFile::decodeName(*bookmark);
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(u'\0'))) {
        qCWarning(lcWorkspace).noquote() << "The default workspace folder" << path
                                         << "names no absolute path; the window opens without a vault";
        return;
    }
    // A bookmark whose folder is gone is stale. It would be renewed with a bookmark of
    // the resolved folder, which can be made only of a folder that is there, so the
    // stored one stays; opening the vault reports the missing folder.
    openVault(path, std::nullopt);
}

// --- Tabs and the current document

void WorkspaceViewModel::setActiveTab(const std::optional<WorkspaceTab>& tab)
{
    if (tab)
        m_tabs.updateTab(*tab);
}

void WorkspaceViewModel::bindDocumentState()
{
    m_documents.followCurrentDocument();
    refreshDerivedState();
}

void WorkspaceViewModel::appendOrActivateTab(std::shared_ptr<MarkdownDocument> document,
                                             const std::optional<VaultNoteRef>& ref)
{
    m_tabs.showDocument(std::move(document), ref);
    bindDocumentState();
    makeScriptingTarget();
}

void WorkspaceViewModel::createNewDocument()
{
    // Without a file nothing matches and no tab is reused: always a new tab.
    appendOrActivateTab(WorkspaceTabList::makeUntitledDocument(), std::nullopt);
    setIsDirty(false);
}

void WorkspaceViewModel::closeTab(const WorkspaceTab& tab, bool createReplacementIfEmpty)
{
    if (m_tabs.close(tab, createReplacementIfEmpty))
        bindDocumentState();
    else
        refreshDerivedState();
}

void WorkspaceViewModel::selectTab(const WorkspaceTab& tab)
{
    // The tab as it is open now: a copy taken earlier may still name a document the
    // tab has since given up.
    if (m_tabs.indexOf(tab.id()) < 0)
        return;
    m_tabs.show(m_tabs.tabs(), tab.id());
    bindDocumentState();
}

std::optional<QUuid> WorkspaceViewModel::ensureTab(const VaultNoteRef& ref)
{
    if (const qsizetype existing = m_tabs.indexShowingNoteOrFile(ref); existing >= 0)
        return m_tabs.tabs()[existing].id();
    // Only a note that could be read is bound to its file, with the checksum of what
    // was read; an empty stand-in bound to the file would be written over it by the
    // next save.
    auto document = m_documents.readNote(ref);
    if (!document)
        return std::nullopt;
    (*document)->setTitle(ref.title);
    return m_tabs.appendNoteTab(ref, std::move(*document));
}

std::optional<VaultNoteRef> WorkspaceViewModel::nextUnopenedNote(const QSet<QUuid>& excluding) const
{
    return m_tabs.nextUnopenedNote(vaultNotes(), excluding);
}

// --- The current document between disk and its tab

void WorkspaceViewModel::noteDocumentEdited(const std::shared_ptr<MarkdownDocument>& edited)
{
    if (!edited)
        return;
    const bool modified = edited->differsFromCleanState();
    if (edited->isModified() != modified)
        edited->setIsModified(modified);
    // Another document's edits (the split editor's other column) raise the window's
    // flag too, so that no guard passes them by; only the current one's clear it.
    if (edited == document() ? isDirty() != modified : modified && !isDirty())
        setIsDirty(modified);
}

void WorkspaceViewModel::setIsDirty(bool dirty)
{
    m_documents.setIsDirty(dirty);
}

void WorkspaceViewModel::setIsLoading(bool loading)
{
    m_documents.setIsLoading(loading);
}

namespace {
int scriptedCallDepth = 0;
std::optional<QString> scriptedCallFailure;
} // namespace

WorkspaceViewModel::ScriptedCall::ScriptedCall()
{
    if (scriptedCallDepth++ == 0)
        scriptedCallFailure.reset();
}

WorkspaceViewModel::ScriptedCall::~ScriptedCall()
{
    --scriptedCallDepth;
}

bool WorkspaceViewModel::ScriptedCall::active()
{
    return scriptedCallDepth > 0;
}

std::optional<QString> WorkspaceViewModel::ScriptedCall::failure()
{
    return scriptedCallDepth > 0 ? scriptedCallFailure : std::nullopt;
}

void WorkspaceViewModel::setErrorMessage(const std::optional<QString>& message)
{
    if (message && !message->isEmpty() && ScriptedCall::active()) {
        // The window would show it in an alert; the script gets it in its answer, as
        // plain text: the isolates around the names in it are for the window's views.
        scriptedCallFailure = IsolatedText::plain(*message);
        qCWarning(lcWorkspace).noquote() << "Scripted call:" << *scriptedCallFailure;
        return;
    }
    m_errorMessage = message;
    emit errorMessageChanged();
}

void WorkspaceViewModel::setExternalChangeConflict(bool conflict)
{
    m_documents.setExternalChangeConflict(conflict);
}

void WorkspaceViewModel::saveDocument(const std::optional<QString>& target, bool forceOverwrite)
{
    if (!m_documents.save(target, forceOverwrite))
        return;
    followSavedFile(*document()->fileURL());
    // No search may find the text the file held before, not even until the rescan is done.
    m_vault.fileChanged(*document()->fileURL());
    refreshVaultIfNeeded();
}

void WorkspaceViewModel::saveDocumentInBackground(const std::optional<QString>& target, bool forceOverwrite,
                                                  std::function<void(bool saved)> done)
{
    m_documents.saveInBackground(target, forceOverwrite, afterSave(std::move(done)));
}

void WorkspaceViewModel::saveDocumentInBackground(const std::shared_ptr<MarkdownDocument>& document,
                                                  std::function<void(bool saved)> done)
{
    m_documents.saveInBackground(document, afterSave(std::move(done)));
}

DocumentSession::SaveDone WorkspaceViewModel::afterSave(std::function<void(bool saved)> done)
{
    return [this, done = std::move(done)](bool saved, const QString& path) {
        if (saved) {
            followSavedFile(path);
            m_vault.fileChanged(path);
            refreshVaultIfNeeded();
        }
        if (done)
            done(saved);
    };
}

void WorkspaceViewModel::followSavedFile(const QString& path)
{
    // A note saved under another name (Save As) stays where it was: its tab shows the
    // new file from now on, so that opening, renaming or deleting the note reaches the
    // note and never the tab of the copy.
    bool changed = false;
    const QList<WorkspaceTab> tabs = m_tabs.tabs(); // an update replaces the list
    for (WorkspaceTab tab : tabs) {
        const std::shared_ptr<MarkdownDocument>& saved = tab.document();
        if (!tab.noteRef() || !saved || saved->fileURL() != path
            || PathForm::sameFile(tab.noteRef()->absolutePath, path))
            continue;
        tab.setNoteRef(m_vault.noteAt(path));
        m_tabs.updateTab(tab);
        changed = true;
    }
    if (changed)
        refreshDerivedState();
}

void WorkspaceViewModel::reloadFromDisk()
{
    if (m_documents.reloadFromDisk())
        refreshDerivedState();
}

void WorkspaceViewModel::updateContent(const QString& text)
{
    m_documents.updateContent(text);
    refreshDerivedState();
}

bool WorkspaceViewModel::editContent(const QString& text)
{
    const std::shared_ptr<MarkdownDocument> current = document();
    if (!current || !current->editContent(text))
        return false;
    noteDocumentEdited(current);
    refreshDerivedState();
    return true;
}

void WorkspaceViewModel::updateTitle(const QString& title)
{
    m_documents.updateTitle(title);
    refreshDerivedState();
}

void WorkspaceViewModel::refreshVaultIfNeeded()
{
    if (activeVault())
        reloadVaultIndex();
}

// --- Vault

void WorkspaceViewModel::setActiveVault(const std::optional<VaultDescriptor>& vault)
{
    m_vault.setActiveVault(vault);
}

void WorkspaceViewModel::setVaultNotes(const QList<VaultNoteRef>& notes)
{
    m_vault.setVaultNotes(notes);
}

void WorkspaceViewModel::setVaultFolders(const QStringList& folders)
{
    m_vault.setVaultFolders(folders);
}

void WorkspaceViewModel::startIndexBuild()
{
    m_vault.startIndexBuild();
}

void WorkspaceViewModel::cancelIndexBuild()
{
    m_vault.cancelIndexBuild();
}

void WorkspaceViewModel::reloadVaultIndex()
{
    m_vault.reloadVaultIndex();
}

void WorkspaceViewModel::setLazyTreeRoot(const std::optional<LazyFolderNode>& root)
{
    m_vault.lazyTree().setRoot(root);
}

QFuture<void> WorkspaceViewModel::loadChildren(const LazyFolderNode& node)
{
    return m_vault.lazyTree().loadChildren(node);
}

void WorkspaceViewModel::startWatcher(const VaultDescriptor& vault, VaultEnumerationMode mode)
{
    m_vault.startWatcher(vault, mode);
}

void WorkspaceViewModel::handleFSEvent(const VaultFSEventWatcher::Event& event, VaultEnumerationMode mode)
{
    m_vault.handleFSEvent(event, mode);
}

void WorkspaceViewModel::openVault(const QString& folderPath, std::optional<VaultEnumerationMode> preferredMode)
{
    m_vault.openVault(folderPath, preferredMode);
}

void WorkspaceViewModel::switchMode(VaultEnumerationMode mode)
{
    m_vault.switchMode(mode);
}

void WorkspaceViewModel::setMirrorWorkspace(const std::optional<QString>& workspaceId)
{
    m_vault.setMirrorWorkspace(workspaceId);
}

void WorkspaceViewModel::setExpandedLazyFolders(const QSet<QString>& folders)
{
    m_vault.lazyTree().setExpandedFolders(folders);
}

void WorkspaceViewModel::setExpandedIndexedFolders(const QSet<QString>& folders)
{
    m_vault.setExpandedIndexedFolders(folders);
}

// --- Notes and folders of the vault

void WorkspaceViewModel::createNoteInVault(const QString& name, const std::optional<QString>& parentRelativePath)
{
    m_fileOperations.createNote(name, parentRelativePath);
}

void WorkspaceViewModel::createFolderInVault(const QString& name, const std::optional<QString>& parentRelativePath)
{
    m_fileOperations.createFolder(name, parentRelativePath);
}

// Notes and folders are renamed only once the saves that run are done: a text still
// being written would otherwise land under the old name (bringing the file back) and take
// its document back there.
void WorkspaceViewModel::renameActiveDocument(const QString& newName)
{
    finishPendingSaves();
    m_fileOperations.renameActiveDocument(newName);
}

void WorkspaceViewModel::renameNote(const VaultNoteRef& note, const QString& newName)
{
    finishPendingSaves();
    m_fileOperations.renameNote(note, newName);
}

void WorkspaceViewModel::deleteNote(const VaultNoteRef& note)
{
    // A text still being written would bring the deleted file back.
    finishPendingSaves();
    m_fileOperations.deleteNote(note);
}

void WorkspaceViewModel::renameFolder(const QString& relativePath, const QString& newName)
{
    finishPendingSaves();
    m_fileOperations.renameFolder(relativePath, newName);
}

void WorkspaceViewModel::deleteFolder(const QString& relativePath)
{
    finishPendingSaves();
    m_fileOperations.deleteFolder(relativePath);
}

void WorkspaceViewModel::openWikilink(const QString& target, const std::optional<QString>& fromFile)
{
    m_fileOperations.openWikilink(target, fromFile);
}

// --- Note-sync record

std::optional<QString> WorkspaceViewModel::activeVaultPath() const
{
    return activeVault() ? std::optional<QString>(activeVault()->path) : std::nullopt;
}

std::optional<QString> WorkspaceViewModel::noteSyncRecordKey() const
{
    return m_noteSync.key(activeVaultPath());
}

void WorkspaceViewModel::loadNoteSyncRecord()
{
    m_noteSync.load(activeVaultPath());
}

void WorkspaceViewModel::persistNoteSyncRecord()
{
    m_noteSync.persist(activeVaultPath());
}

void WorkspaceViewModel::recordSyncSuccess(const QList<VaultNoteRef>& notes)
{
    m_noteSync.recordSuccess(notes, activeVaultPath());
}

// --- Panels and questions (the window's, held here for now)

void WorkspaceViewModel::setShowExportPanel(bool show)
{
    m_presentation.showExportPanel = show;
    emit showExportPanelChanged();
}

void WorkspaceViewModel::setShowCapReachedDialog(bool show)
{
    m_presentation.showCapReachedDialog = show;
    emit showCapReachedDialogChanged();
}

void WorkspaceViewModel::setShowVaultHeuristicDialog(bool show)
{
    m_presentation.showVaultHeuristicDialog = show;
    emit showVaultHeuristicDialogChanged();
}

void WorkspaceViewModel::setPendingVaultURL(const std::optional<QString>& folderPath)
{
    m_presentation.pendingVaultURL = folderPath;
    emit pendingVaultURLChanged();
}

void WorkspaceViewModel::setPendingVaultMode(const std::optional<VaultEnumerationMode>& mode)
{
    m_presentation.pendingVaultMode = mode;
    emit pendingVaultModeChanged();
}

void WorkspaceViewModel::setShowVaultModeDowngradeDialog(bool show)
{
    m_presentation.showVaultModeDowngradeDialog = show;
    emit showVaultModeDowngradeDialogChanged();
}
