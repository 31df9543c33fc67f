// The window root's document routing: the commands this window takes, opening,
// saving and closing its documents, files and notes dropped onto it, and the links
// its editors follow.
#include "contentview.h"

#include "documentopener.h"
#include "documents/linkfragment.h"
#include "documents/markdowndocument.h"
#include "documents/wikilinks.h"
#include "documentsaver.h"
#include "droppeditems.h"
#include "editor/editortextview.h"
#include "editor/heldinput.h"
#include "editor/texteditview.h"
#include "editorwindows.h"
#include "foundation/commandbus.h"
#include "foundation/dialogfolder.h"
#include "foundation/futures.h"
#include "heldinputwait.h"
#include "mainwindow.h"
#include "openfiledispatcher.h"
#include "panels/vaultnotedrag.h"
#include "platform/workspacemirrorsync.h"
#include "repositories/externalrepositoryservice.h"
#include "repositories/views/repositorysheets.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/vaultenumerationmode.h"
#include "splitviewcontroller.h"
#include "unsavedchangesguard.h"
#include "windowcommandreceiver.h"
#include "windowlog.h"
#include "workspace/workspacefilepicker.h"
#include "workspace/workspaceviewmodel.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// The local file named by a command's "url" entry.
std::optional<QString> postedFile(const CommandNotification& notification)
{
    const QUrl url = notification.userInfo.value(CommandNames::urlKey).toUrl();
    if (!url.isLocalFile() || url.toLocalFile().isEmpty())
        return std::nullopt;
    return url.toLocalFile();
}

} // namespace

// --- Saving, opening and the guards ---------------------------------------------------

// Save and Save As act on the note of the active column's editor, the one the keys
// went to. While that note's file is still read, or its text still comes into the
// editor, they wait in turn with what was typed before them, with the note: they act on
// it with those keys in, as they would have had the text been there at once, also when
// another note was shown meanwhile, in either column.
void ContentView::saveDocument()
{
    runSaveInTurn(false);
}

void ContentView::saveDocumentAs()
{
    runSaveInTurn(true);
}

void ContentView::runSaveInTurn(bool saveAs)
{
    activeEditor()->textView()->runInTurn([self = QPointer<ContentView>(this), saveAs](EditorTextView& view) {
        if (self)
            self->saveNoteOf(view, saveAs);
    });
}

void ContentView::saveNoteOf(const EditorTextView& view, bool saveAs)
{
    std::optional<WorkspaceTab> tab = m_viewModel->activeTab();
    if (const QObject* owner = view.inputOwner()) {
        tab.reset();
        for (const WorkspaceTab& open : m_viewModel->openTabs())
            if (open.document().get() == owner) {
                tab = open;
                break;
            }
        if (!tab) {
            qCWarning(lcWindow) << "The note a save was asked for is no longer open; not saved";
            return;
        }
    }
    const std::shared_ptr<MarkdownDocument> document = tab ? tab->document() : m_viewModel->document();
    if (document && document != m_viewModel->document()) {
        // A note with a file of its own is written where it is shown; the save panel
        // asks about the current note, which it then becomes.
        if (!saveAs && document->fileURL()) {
            m_viewModel->saveDocumentInBackground(document);
            return;
        }
        m_viewModel->selectTab(*tab);
        if (m_viewModel->document() != document) {
            qCWarning(lcWindow) << "The note a save was asked for cannot be made current; not saved";
            return;
        }
    }
    if (saveAs)
        m_saver->saveDocumentAs();
    else
        m_saver->saveDocument();
}

void ContentView::saveDocumentAsTemplate()
{
    m_saver->saveDocumentAsTemplate();
}

void ContentView::presentExternalChangeAlertIfNeeded()
{
    m_saver->presentExternalChangeAlertIfNeeded();
}

void ContentView::openDocumentFromDialog()
{
    m_opener->openDocumentFromDialog();
}

void ContentView::performOpen(const QString& path)
{
    m_opener->performOpen(path);
}

// --- What waits for a note's text -------------------------------------------------------

void ContentView::followTabDocuments()
{
    QHash<QUuid, std::weak_ptr<MarkdownDocument>> now;
    for (const WorkspaceTab& tab : m_viewModel->openTabs()) {
        const std::shared_ptr<MarkdownDocument>& document = tab.document();
        now.insert(tab.id(), document);
        const std::shared_ptr<MarkdownDocument> before = m_tabDocuments.value(tab.id()).lock();
        if (!before || !document || before == document || !HeldInput::holds(before.get()))
            continue;
        // Only a note that stands for the one before (the file read into an empty
        // untitled tab, the same file read again) takes what was typed for it; any other
        // would get keys meant for another note.
        if (!before->fileURL() || before->fileURL() == document->fileURL())
            HeldInput::of(*before).moveTo(HeldInput::of(*document));
    }
    m_tabDocuments = std::move(now);
}

void ContentView::updateAwaitedText()
{
    EditorTextView* view = m_editor->textView();
    const std::optional<QUuid>& active = m_viewModel->activeTabID();
    if (active && m_viewModel->awaitsRead(*active)) {
        view->setAwaitingText(true);
        return;
    }
    if (!view->isAwaitingText())
        return;
    // Another tab is about to be shown: what waited stays with the note of the tab left,
    // for the file that takes it over, or for when it is shown again.
    if (m_primaryBinding->tab() != active)
        view->stopAwaitingText();
    else
        view->setAwaitingText(false);
}

std::optional<WorkspaceTab> ContentView::openTab(const QUuid& id) const
{
    for (const WorkspaceTab& tab : m_viewModel->openTabs())
        if (tab.id() == id)
            return tab;
    return std::nullopt;
}

bool ContentView::holdsItsTabs() const
{
    return m_heldWait->holds();
}

bool ContentView::confirmCloseIfDirty(const WorkspaceTab& tab)
{
    // A tab whose note was still read holds its document now.
    const std::optional<WorkspaceTab> now = openTab(tab.id());
    return m_guard->confirmCloseIfDirty(now ? *now : tab);
}

bool ContentView::confirmCloseWindow()
{
    return m_guard->confirmCloseWindow();
}

std::optional<bool> ContentView::confirmCloseWindow(std::function<void(bool)> later)
{
    const QPointer<ContentView> self(this);
    return m_heldWait->answer(
        m_heldWait->holdingTabs(), [self] { return self && self->confirmCloseWindow(); }, std::move(later));
}

void ContentView::closeTabAfterAsking(const WorkspaceTab& tab)
{
    const QUuid id = tab.id();
    m_heldWait->landThen({id}, [this, id] {
        const std::optional<WorkspaceTab> now = openTab(id);
        if (now && confirmCloseIfDirty(*now))
            if (const std::optional<WorkspaceTab> closing = openTab(id))
                m_viewModel->closeTab(*closing, true);
    });
}

void ContentView::confirmTrashingTabs(std::function<bool(const WorkspaceTab&)> closes,
                                      std::function<void(bool)> answered)
{
    // Keys and commands that wait for the text of a note that goes land first (its tab is
    // shown and its text brought in whole), so that they count as edits and a Save
    // writes them.
    QList<QUuid> holding;
    for (const QUuid& id : m_heldWait->holdingTabs())
        if (const std::optional<WorkspaceTab> tab = openTab(id); tab && closes(*tab))
            holding.append(id);
    m_heldWait->landThen(holding, [this, closes = std::move(closes), answered = std::move(answered)] {
        QList<WorkspaceTab> closing;
        for (const WorkspaceTab& tab : m_viewModel->openTabs())
            if (closes(tab))
                closing << tab;
        answered(m_guard->confirmLosingTabs(closing));
    });
}

void ContentView::setAsker(Asker* asker)
{
    m_services.asker = asker ? asker : m_defaultAsker.get();
}

void ContentView::setFilePicker(WorkspaceFilePicker* picker)
{
    m_services.filePicker = picker ? picker : m_defaultFilePicker.get();
}

void ContentView::openFiles(const QStringList& paths, bool deduplicate)
{
    for (const QString& path : paths) {
        if (deduplicate && !OpenFileDispatcher::shared().shouldHandle(path))
            continue;
        qCDebug(lcWindow).noquote() << "Window" << m_hostWindowID.value_or(0) << "opens" << path;
        m_opener->performOpen(path);
    }
}

void ContentView::followWikilink(TextEditView* editor, const QString& target)
{
    const std::shared_ptr<MarkdownDocument> document = editor->document();
    const Wikilinks::SplitTarget link = Wikilinks::splitTarget(target);
    if (link.note.isEmpty()) {
        // [[#Heading]]: within the note the editor shows, whether it is a vault note or not.
        if (link.fragment && document)
            revealLocation(editor, LinkFragment::locate(document->content(), *link.fragment));
        return;
    }
    // A link names its note from the note it is written in; the note it opens or creates
    // takes the keyboard. While the window holds its tabs it comes in its turn.
    const std::optional<QString> from = document ? document->fileURL() : std::nullopt;
    m_heldWait->whenFree([self = QPointer<ContentView>(this), target, from] {
        if (self)
            self->openAndFocus([self, target, from] { self->m_viewModel->openWikilink(target, from); });
    });
}

void ContentView::revealLocation(TextEditView* editor, qsizetype location)
{
    CommandBus::shared().post(QStringLiteral("jumpToCharRange"), editor->textView(),
                              {{QStringLiteral("location"), qint64(location)}, {QStringLiteral("length"), qint64(0)}});
}

// --- Drops onto the window ------------------------------------------------------------

bool ContentView::acceptsDrop(const QMimeData* data) const
{
    if (!data || splitViewEffective())
        return false;
    if (const std::optional<QString> id = VaultNoteDrag::noteId(*data))
        return DroppedItems::noteForText(*id, m_viewModel->vaultNotes()).has_value();
    if (!DroppedItems::localFiles(*data).isEmpty())
        return true;
    return data->hasText() && DroppedItems::noteForText(data->text(), m_viewModel->vaultNotes());
}

void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrop(event->mimeData()))
        DroppedItems::acceptAsCopy(*event);
    else
        event->ignore();
}

void ContentView::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptsDrop(event->mimeData()))
        DroppedItems::acceptAsCopy(*event);
    else
        event->ignore();
}

void ContentView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!acceptsDrop(data) || !DroppedItems::acceptAsCopy(*event)) {
        event->ignore();
        return;
    }
    // A note of the vault tree by its id, not as a file; it takes the keyboard, in its
    // turn while the window holds its tabs.
    const auto openDropped = [this](const VaultNoteRef& note) {
        m_heldWait->whenFree([self = QPointer<ContentView>(this), note] {
            if (self)
                self->openAndFocus([self, note] { self->m_viewModel->openNote(note, true); });
        });
    };
    if (const std::optional<QString> id = VaultNoteDrag::noteId(*data)) {
        if (const auto note = DroppedItems::noteForText(*id, m_viewModel->vaultNotes()))
            openDropped(*note);
        return;
    }
    // Files first: a file manager's drop also carries the paths as text.
    const QStringList files = DroppedItems::localFiles(*data);
    if (!files.isEmpty()) {
        // After the drop has ended, so that a question never runs inside the drag.
        QTimer::singleShot(0, this, [this, files] {
            m_heldWait->whenFree([self = QPointer<ContentView>(this), files] {
                if (!self)
                    return;
                self->openAndFocus([self, files] {
                    for (const QString& path : files)
                        self->m_opener->processDroppedFile(path);
                });
            });
        });
        return;
    }
    if (const auto note = DroppedItems::noteForText(data->text(), m_viewModel->vaultNotes()))
        openDropped(*note);
}

// --- Commands ------------------------------------------------------------------------

void ContentView::installCommandHandlers()
{
    using namespace CommandNames;
    WindowCommandReceiver* c = m_commands;
    // A note a command opens or creates takes the keyboard once it shows.
    c->setHandler(newDocument,
                  [this](const CommandNotification&) { openAndFocus([this] { m_viewModel->createNewDocument(); }); });
    c->setHandler(openDocument, [this](const CommandNotification&) { openDocumentFromDialog(); });
    c->setHandler(openRecentDocument, [this](const CommandNotification& n) {
        const QUrl url = n.userInfo.value(urlKey).toUrl();
        if (url.isLocalFile())
            openAndFocus([this, path = url.toLocalFile()] { m_viewModel->loadDocumentLater(path); });
    });
    c->setHandler(CommandNames::saveDocument, [this](const CommandNotification&) { ContentView::saveDocument(); });
    c->setHandler(CommandNames::saveDocumentAs, [this](const CommandNotification&) { ContentView::saveDocumentAs(); });
    c->setHandler(saveAsTemplate, [this](const CommandNotification&) { saveDocumentAsTemplate(); });
    c->setHandler(openFileFromOS, [this](const CommandNotification& n) {
        QStringList paths;
        if (const auto first = postedFile(n))
            paths << *first;
        else
            return;
        for (const QVariant& more : n.userInfo.value(additionalURLsKey).toList())
            if (const QUrl url = more.toUrl(); url.isLocalFile())
                paths << url.toLocalFile();
        openAndFocus(
            [this, paths, deduplicate = !CommandRouting::targetOf(n.userInfo)] { openFiles(paths, deduplicate); });
    });
    c->setHandler(dropFileInEditorWindow, [this](const CommandNotification& n) { handleDroppedFileCommand(n); });
    c->setHandler(closeKeyWindow, [this](const CommandNotification&) { closeWindowAfterAsking(); });
    c->setHandler(CommandNames::closeActiveTabOrWindow,
                  [this](const CommandNotification&) { closeActiveTabOrWindow(); });
    c->setHandler(openJumpToLine, [this](const CommandNotification&) { showJumpToLine(); });
    c->setHandler(newWindow, [](const CommandNotification&) {
        if (EditorWindows::shared().openNewWindow)
            EditorWindows::shared().openNewWindow();
    });
    c->setHandler(openPreferences, [](const CommandNotification&) {
        if (EditorWindows::shared().showSettings)
            EditorWindows::shared().showSettings();
    });
    c->setHandler(openVault, [this](const CommandNotification&) { openVaultFromDialog(); });
    c->setHandler(openRecentVault, [this](const CommandNotification& n) {
        const QUrl url = n.userInfo.value(urlKey).toUrl();
        if (url.isLocalFile())
            m_viewModel->openVault(url.toLocalFile());
    });
    // Without a vault the workspace makes a new untitled document instead of a note.
    c->setHandler(createVaultNote, [this](const CommandNotification&) {
        openAndFocus([this] { m_viewModel->createNoteInVault(L10n::f(QStringLiteral("workspace.untitled_document"))); },
                     NewNoteCaret::atEnd);
    });
    c->setHandler(createVaultFolder, [this](const CommandNotification&) {
        m_viewModel->createFolderInVault(L10n::f(QStringLiteral("workspace.new_folder_name")));
    });
    const QList<std::pair<QString, QString>> formats{{formatBold, applyBold},         {formatItalic, applyItalic},
                                                     {formatCode, applyCode},         {formatHeading1, applyHeading1},
                                                     {formatHeading2, applyHeading2}, {formatHeading3, applyHeading3}};
    // Into this window's editor, the column the keys go to.
    for (const auto& [format, apply] : formats)
        c->setHandler(format, [this, apply](const CommandNotification&) {
            CommandBus::shared().post(apply, activeEditor()->textView());
        });
    c->setHandler(toggleSidebarKeyWindow, [this](const CommandNotification&) { togglePanel(true); });
    c->setHandler(toggleInspectorKeyWindow, [this](const CommandNotification&) { togglePanel(false); });

    using Export = DocumentExporter::ExportType;
    for (const auto& [name, type] :
         {std::pair{exportHTML, Export::html}, std::pair{exportPDF, Export::pdf}, std::pair{exportDOCX, Export::docx}})
        c->setHandler(name, [this, type](const CommandNotification&) { m_exporter->exportDocument(type); });
    c->setHandler(CommandNames::mirrorActiveVault,
                  [this](const CommandNotification&) { ContentView::mirrorActiveVault(); });
    c->setHandler(pullExternalRepository, [this](const CommandNotification&) { pullOrPushExternalRepository(false); });
    c->setHandler(pushExternalRepository, [this](const CommandNotification&) { pullOrPushExternalRepository(true); });
    using Kind = HostedSheet::Kind;
    for (const auto& [name, kind] :
         {std::pair{newTemplate, Kind::templateGallery}, std::pair{openTemplateBrowser, Kind::templateGallery},
          std::pair{openQuickSwitcher, Kind::quickSwitcher}, std::pair{openGlobalSearch, Kind::globalSearch},
          std::pair{openCommandPalette, Kind::commandPalette}, std::pair{openActionPalette, Kind::actionPalette},
          std::pair{openSkillBrowser, Kind::skillBrowser}})
        c->setHandler(name, [this, kind](const CommandNotification&) { presentHostedSheet(kind); });
    for (const QString& name : {openRepositoryBrowser, CommandNames::cloneRepository})
        c->setHandler(name, [this](const CommandNotification&) {
            m_repositoryInitialMode = RepositoryAccessMode::externalGit;
            presentHostedSheet(HostedSheet::Kind::repository, int(m_repositoryInitialMode));
        });
}

void ContentView::openVaultFromDialog()
{
    const std::shared_ptr<MarkdownDocument>& current = m_viewModel->document();
    const auto folder = m_services.filePicker->openFolderPath(
        DialogFolder::startFolder(DialogFolder::Kind::vault, current ? current->fileURL() : std::nullopt,
                                  m_viewModel->activeVaultPath()));
    if (!folder || folder->isEmpty())
        return;
    DialogFolder::rememberFolder(DialogFolder::Kind::vault, *folder);
    const VolumeProbe& volumes = m_viewModel->volumeProbe();
    const int lazy = VaultEnumerationModes::computeLazyBias(*folder, volumes);
    const int indexed = VaultEnumerationModes::computeIndexedBias(*folder, volumes);
    const VaultEnumerationMode proposed =
        indexed >= lazy ? VaultEnumerationMode::indexedVault : VaultEnumerationMode::lazyTree;
    if (lazy < 3) {
        m_viewModel->openVault(*folder, proposed);
        return;
    }
    m_viewModel->setPendingVaultURL(*folder);
    m_viewModel->setPendingVaultMode(proposed);
    m_viewModel->setShowVaultHeuristicDialog(true);
}

void ContentView::mirrorActiveVault()
{
    const auto& vault = m_viewModel->activeVault();
    if (!vault || !vault->mirrorWorkspaceId || vault->mirrorWorkspaceId->isEmpty()) {
        presentHostedSheet(HostedSheet::Kind::mirrorWorkspacePicker);
        return;
    }
    WorkspaceMirrorSync& sync = WorkspaceMirrorSync::of(*m_viewModel);
    // A second run while one is under way would interleave its pushes and pulls with
    // the first's: it is passed by.
    if (sync.isRunning()) {
        qCInfo(lcWindow) << "mirror sync already running; request ignored";
        return;
    }
    sync.syncActiveVaultMirror();
}

void ContentView::pullOrPushExternalRepository(bool push)
{
    ExternalRepositoryService& service = ExternalRepositoryService::shared();
    const auto workspace = service.selectedWorkspace();
    if (!workspace) {
        showErrorAlert(L10n::f(QStringLiteral("window.error.open_repository_first")));
        return;
    }
    // Closing the window ends the run (the window's cancel switch).
    auto future = push ? service.push(*workspace, RepositorySheets::windowCancel(*this))
                       : service.pull(*workspace, RepositorySheets::windowCancel(*this));
    Futures::then(future, this, [this](const ExternalRepositoryService::Outcome<void>& outcome) {
        if (!outcome)
            showErrorAlert(outcome.error().description());
    });
}

void ContentView::handleDroppedFileCommand(const CommandNotification& notification)
{
    const std::optional<QString> path = postedFile(notification);
    if (!path || !OpenFileDispatcher::shared().shouldHandle(*path))
        return;
    const QString column = notification.userInfo.value(CommandNames::columnKey).toString();
    if (splitViewEffective() && (column == u"right" || column == u"left")) {
        m_splitView->handleFileDrop(*path, column == u"right" ? SplitColumn::right : SplitColumn::left);
        return;
    }
    m_opener->processDroppedFile(*path);
}

void ContentView::togglePanel(bool sidebar)
{
    bool& visible = sidebar ? m_sidebarVisible : m_inspectorVisible;
    visible = !visible;
    if (sidebar)
        AppSettings::shared().setIsSidebarVisible(visible);
    else
        AppSettings::shared().setIsInspectorVisible(visible);
    applyPanelVisibility(true);
    CommandBus::shared().post(sidebar ? CommandNames::sidebarVisibilityChanged
                                      : CommandNames::inspectorVisibilityChanged,
                              window(), {{CommandNames::visibleKey, visible}});
}

void ContentView::closeActiveTabOrWindow()
{
    // The tab of the column the keys go to: the right column's while it is the active one.
    std::optional<WorkspaceTab> tab = m_viewModel->activeTab();
    if (activeEditor() == m_secondaryEditor && m_fileState.secondaryTabID)
        if (const std::optional<WorkspaceTab> right = openTab(*m_fileState.secondaryTabID))
            tab = right;
    if (!tab) {
        if (window() != this)
            window()->close();
        return;
    }
    // What was typed for the note lands first, so that the question sees it as an edit.
    const QUuid id = tab->id();
    m_heldWait->landThen({id}, [this, id] {
        const std::optional<WorkspaceTab> now = openTab(id);
        if (now && confirmCloseIfDirty(*now))
            if (const std::optional<WorkspaceTab> closing = openTab(id))
                closeTabNow(*closing);
    });
}

void ContentView::closeTabNow(const WorkspaceTab& tab)
{
    const bool splitShown = splitViewEffective();
    if (splitShown && m_fileState.secondaryTabID == tab.id()) {
        m_fileState.secondaryTabID.reset();
        AppSettings::shared().setSplitViewActive(false);
    }
    m_viewModel->closeTab(tab, false);
    if (m_viewModel->openTabs().isEmpty()) {
        if (window() == this)
            return;
        // The only tab's question was answered already.
        if (auto* main = qobject_cast<MainWindow*>(window()))
            main->closeAfterGuard();
        else
            window()->close();
        return;
    }
    if (splitShown && m_viewModel->openTabs().size() < 2) {
        AppSettings::shared().setSplitViewActive(false);
        m_fileState.secondaryTabID.reset();
    }
}

void ContentView::closeWindowAfterAsking()
{
    const QPointer<ContentView> self(this);
    const auto closeIfAllowed = [self](bool allowed) {
        if (!allowed || !self || self->window() == self)
            return;
        // Every tab is saved or discarded now: the window's own guard has nothing to ask.
        if (auto* main = qobject_cast<MainWindow*>(self->window()))
            main->closeAfterGuard();
        else
            self->window()->close();
    };
    if (const std::optional<bool> allowed = confirmCloseWindow(closeIfAllowed))
        closeIfAllowed(*allowed);
}
