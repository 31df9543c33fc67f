#include "contentview.h"

#include "appheader.h"
#include "autocompletefallbacktoast.h"
#include "conversion/mdfmtbridge.h"
#include "dialogworkspacefilepicker.h"
#include "documentlinks.h"
#include "documentopener.h"
#include "documentsaver.h"
#include "droppeditems.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "editorstatusstrip.h"
#include "editorwindows.h"
#include "foundation/commandbus.h"
#include "foundation/hexcolor.h"
#include "jumptolinesheet.h"
#include "linkslistsheet.h"
#include "mainwindow.h"
#include "messageboxasker.h"
#include "openfiledispatcher.h"
#include "platform/workspacemirrorsync.h"
#include "repositories/externalrepositoryservice.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/vaultenumerationmode.h"
#include "unsavedchangesguard.h"
#include "vaultsidebarwiring.h"
#include "windowcommandreceiver.h"
#include "windowlog.h"
#include "workflowpanelstate.h"
#include "workspace/asker.h"
#include "workspace/workspaceviewmodel.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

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

ContentView::ContentView(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setAcceptDrops(true);
    setMinimumSize(minimumContentWidth, minimumContentHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new AppHeader(this);
    column->addWidget(m_header);
    m_editorShell = new QWidget(this);
    m_editorShell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(m_editorShell, 1);

    m_viewModel = std::make_unique<WorkspaceViewModel>();
    buildServices();

    buildShell();
    m_editor = new TextEditView(m_viewModel->document(), &AppSettings::shared(), m_editorColumn);
    m_editorColumn->layout()->addWidget(m_editor);
    m_statusStrip = new EditorStatusStrip(m_statusBarSlot);
    m_statusBarSlot->layout()->addWidget(m_statusStrip);
    bindEditorToDocument();
    m_workflow = new WorkflowPanelState(this);
    m_workflow->setDocument(m_viewModel->document());
    connect(m_viewModel.get(), &WorkspaceViewModel::documentChanged, this, [this] {
        bindEditorToDocument();
        scheduleLinkCount();
        m_workflow->setDocument(m_viewModel->document());
    });
    connect(m_viewModel.get(), &WorkspaceViewModel::documentStateChanged, this, &ContentView::scheduleLinkCount);
    connect(m_editor, &TextEditView::textChanged, this, [this] {
        // The view stored the edit in the document; the workspace owns the flags.
        if (const auto& document = m_viewModel->document())
            document->setIsModified(true);
        m_viewModel->setIsDirty(true);
        scheduleLinkCount();
    });
    connect(m_editor, &TextEditView::cursorChanged, m_statusStrip, &EditorStatusStrip::setCursor);
    connect(m_viewModel.get(), &WorkspaceViewModel::errorMessageChanged, this, [this] { showErrorIfAny(); });
    // The lazy-or-indexed question, for whatever set the flag; asked once the command
    // that set it has returned.
    connect(m_viewModel.get(), &WorkspaceViewModel::showVaultHeuristicDialogChanged, this, [this] {
        if (m_viewModel->showVaultHeuristicDialog())
            QMetaObject::invokeMethod(this, &ContentView::presentVaultHeuristicDialog, Qt::QueuedConnection);
    });
    connect(m_editor, &TextEditView::openWikilink, this,
            [this](const QString& target) { m_viewModel->openWikilink(target); });
    // The hint speaks of the document shown: only while that one is plain text.
    const auto updateHint = [this] {
        const auto& document = m_viewModel->document();
        m_statusStrip->setPlainTextHintVisible(m_opener->plainTextHintVisible() && document
                                               && document->mode() == DocumentMode::plainText);
    };
    connect(m_opener, &DocumentOpener::plainTextHintVisibleChanged, this, updateHint);
    connect(m_viewModel.get(), &WorkspaceViewModel::documentChanged, this, updateHint);
    connect(m_statusStrip, &EditorStatusStrip::jumpToLineRequested, this, &ContentView::showJumpToLine);
    connect(m_statusStrip, &EditorStatusStrip::linksListRequested, this, &ContentView::showLinksList);
    m_linkCountTimer = new QTimer(this);
    m_linkCountTimer->setSingleShot(true);
    m_linkCountTimer->setInterval(500);
    connect(m_linkCountTimer, &QTimer::timeout, this, [this] {
        const auto& document = m_viewModel->document();
        m_statusStrip->setLinkCount(document ? DocumentLinks::collectLinks(document->content()).size() : 0);
    });
    scheduleLinkCount();

    m_probe = new WindowIdentityProbe(this);
    m_probe->onWindowChange = [this](QWidget* window) {
        const std::optional<WindowID> id = window ? std::optional(WindowIdentity::of(window)) : std::nullopt;
        if (id == m_hostWindowID)
            return;
        m_hostWindowID = id;
        emit hostWindowIDChanged();
    };

    static const bool editorsKnowTheirWindows = [] {
        EditorTextView::setWindowIdentity([](QWidget* window) { return quint64(WindowIdentity::of(window)); });
        return true;
    }();
    Q_UNUSED(editorsKnowTheirWindows);
    m_sidebarVisible = AppSettings::shared().isSidebarVisible();
    m_inspectorVisible = AppSettings::shared().isInspectorVisible();
    applyPanelVisibility();
    m_commands = new WindowCommandReceiver(this, [this] { return m_hostWindowID; });
    installCommandHandlers();
    CommandBus::shared().observe(
        CommandNames::scrivletAutocompleteFallback, this, [this](const CommandNotification& n) {
            showAutocompleteToast(
                L10n::f(AutocompleteFallbackToast::textKey(n.userInfo.value(QStringLiteral("reason")).toString())));
        });

    applyTheme();
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& setting) {
        if (SettingKey::concernsThemeColors(setting))
            applyTheme();
    });
    installVaultSidebar(*this);
}

ContentView::~ContentView() = default;

void ContentView::buildServices()
{
    m_defaultAsker = std::make_unique<MessageBoxAsker>(this);
    m_defaultFilePicker = std::make_unique<DialogWorkspaceFilePicker>(this);
    m_services.viewModel = m_viewModel.get();
    m_services.asker = m_defaultAsker.get();
    m_services.filePicker = m_defaultFilePicker.get();
    m_services.showError = [this](const QString& message) { showErrorAlert(message); };
    m_services.openWithDefaultApplication = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    m_services.convertToMarkdown = [](FileOpenResult kind, const QString& path) -> std::optional<QString> {
        MdfmtBridge& bridge = MdfmtBridge::shared();
        return kind == FileOpenResult::docx ? bridge.convertDocxToMarkdown(path) : bridge.convertXlsxToMarkdown(path);
    };
    m_services.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_opener = new DocumentOpener(m_services, m_fileState, this);
    m_saver = new DocumentSaver(m_services, m_fileState, this);
    m_guard = std::make_unique<UnsavedChangesGuard>(m_services, *m_saver);
    m_exporter = new DocumentExporter(m_services, this);
}

namespace {

QWidget* makeSlot(QWidget* parent, const char* name)
{
    auto* slot = new QWidget(parent);
    slot->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return slot;
}

} // namespace

void ContentView::buildShell()
{
    // Sidebar | main column (toolbar, rule, editor area with the inspector, rule, status bar).
    auto* row = new QHBoxLayout(m_editorShell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebarSlot = makeSlot(m_editorShell, "sidebarSlot");
    row->addWidget(m_sidebarSlot);
    auto* mainColumn = new QWidget(m_editorShell);
    row->addWidget(mainColumn, 1);
    auto* column = new QVBoxLayout(mainColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbarSlot = makeSlot(mainColumn, "toolbarSlot");
    column->addWidget(m_toolbarSlot);
    auto* editorArea = new QWidget(mainColumn);
    auto* areaRow = new QHBoxLayout(editorArea);
    areaRow->setContentsMargins(0, 0, 0, 0);
    areaRow->setSpacing(0);
    m_editorColumn = makeSlot(editorArea, "editorColumn");
    m_editorColumn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    areaRow->addWidget(m_editorColumn, 1);
    m_inspectorSlot = makeSlot(editorArea, "inspectorSlot");
    areaRow->addWidget(m_inspectorSlot);
    column->addWidget(editorArea, 1);
    m_statusBarSlot = makeSlot(mainColumn, "statusBarSlot");
    column->addWidget(m_statusBarSlot);
}

void ContentView::applyPanelVisibility()
{
    m_sidebarSlot->setVisible(m_sidebarVisible);
    m_inspectorSlot->setVisible(m_inspectorVisible);
}

void ContentView::bindEditorToDocument()
{
    const auto& document = m_viewModel->document();
    if (m_editor->document() == document)
        return;
    m_editor->setIsJSON(document && document->mode() == DocumentMode::json);
    m_editor->setIsPlainText(document && document->mode() == DocumentMode::plainText);
    m_editor->setDocument(document);
    if (document)
        m_statusStrip->setCursor(document->cursorRow(), document->cursorColumn());
}

void ContentView::scheduleLinkCount()
{
    m_linkCountTimer->start();
}

bool ContentView::splitViewEffective() const
{
    // The split editor is not laid out yet: the single editor is always shown.
    return false;
}

// --- Saving, opening and the guards ---------------------------------------------------

void ContentView::saveDocument()
{
    m_saver->saveDocument();
}

void ContentView::saveDocumentAs()
{
    m_saver->saveDocumentAs();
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

bool ContentView::confirmCloseIfDirty(const WorkspaceTab& tab)
{
    return m_guard->confirmCloseIfDirty(tab);
}

bool ContentView::confirmCloseWindow()
{
    return m_guard->confirmCloseWindow();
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

// --- Alerts and sheets -----------------------------------------------------------------

void ContentView::showErrorAlert(const QString& message)
{
    if (!isVisible()) {
        m_pendingErrors.append(message);
        return;
    }
    m_services.asker->ask({Asker::Style::warning,
                           L10n::f(QStringLiteral("window.error_alert_title")),
                           message,
                           {L10n::f(QStringLiteral("general.ok"))}});
}

void ContentView::showErrorIfAny()
{
    const auto message = m_viewModel->errorMessage();
    if (!message || message->isEmpty())
        return;
    showErrorAlert(*message);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The alerts wait for the next event-loop turn, so that the window is up behind
    // them and show() itself never blocks on one.
    if (!m_pendingErrors.isEmpty())
        QMetaObject::invokeMethod(this, &ContentView::showPendingErrors, Qt::QueuedConnection);
}

void ContentView::showPendingErrors()
{
    while (!m_pendingErrors.isEmpty() && isVisible())
        showErrorAlert(m_pendingErrors.takeFirst());
}

template <typename Sheet>
int ContentView::presentSheet(Sheet* sheet)
{
    QPointer<Sheet> guard(sheet);
    m_sheet = sheet;
    const int result = m_sheetPresenter ? m_sheetPresenter(*sheet) : sheet->exec();
    m_sheet = nullptr;
    return guard ? result : QDialog::Rejected;
}

void ContentView::showLinksList()
{
    if (m_sheet)
        return;
    const auto& document = m_viewModel->document();
    LinksListSheet sheet(DocumentLinks::collectLinks(document ? document->content() : QString()),
                         AppSettings::shared().resolvedThemeColors(), this);
    QPointer<EditorTextView> target = m_editor->textView();
    sheet.onSelect = [target](const DocumentLinkItem& item) {
        CommandBus::shared().post(
            QStringLiteral("jumpToCharRange"), target.data(),
            {{QStringLiteral("location"), qint64(item.location)}, {QStringLiteral("length"), qint64(item.length)}});
    };
    presentSheet(&sheet);
}

void ContentView::showJumpToLine()
{
    if (m_sheet)
        return;
    const auto& document = m_viewModel->document();
    JumpToLineSheet sheet(QString::number(document ? document->cursorRow() : 1),
                          AppSettings::shared().resolvedThemeColors(), this);
    if (presentSheet(&sheet) != QDialog::Accepted)
        return;
    if (const std::optional<int> line = DocumentLinks::jumpLine(sheet.input()))
        CommandBus::shared().post(CommandNames::jumpToLine, m_editor->textView(),
                                  {{QStringLiteral("line"), qint64(*line)}});
}

void ContentView::applyTheme()
{
    const TemplateColors colors = AppSettings::shared().resolvedThemeColors();
    QPalette p = palette();
    p.setColor(QPalette::Window, colorFromHex(colors.background));
    setPalette(p);
    m_header->applyTheme(colors);
    m_statusStrip->applyTheme(colors);
}

// --- Drops onto the window ------------------------------------------------------------

bool ContentView::acceptsDrop(const QMimeData* data) const
{
    if (!data || splitViewEffective())
        return false;
    if (!DroppedItems::localFiles(*data).isEmpty())
        return true;
    return data->hasText() && DroppedItems::noteForText(data->text(), m_viewModel->vaultNotes());
}

void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ContentView::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ContentView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!acceptsDrop(data)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Files first: a file manager's drop also carries the paths as text.
    const QStringList files = DroppedItems::localFiles(*data);
    if (!files.isEmpty()) {
        // After the drop has ended, so that a question never runs inside the drag.
        QTimer::singleShot(0, this, [this, files] {
            for (const QString& path : files)
                m_opener->processDroppedFile(path);
        });
        return;
    }
    if (const auto note = DroppedItems::noteForText(data->text(), m_viewModel->vaultNotes()))
        m_viewModel->openNote(*note, true);
}

// --- Commands ------------------------------------------------------------------------

void ContentView::installCommandHandlers()
{
    using namespace CommandNames;
    WindowCommandReceiver* c = m_commands;
    c->setHandler(newDocument, [this](const CommandNotification&) { m_viewModel->createNewDocument(); });
    c->setHandler(openDocument, [this](const CommandNotification&) { openDocumentFromDialog(); });
    c->setHandler(openRecentDocument, [this](const CommandNotification& n) {
        const QUrl url = n.userInfo.value(urlKey).toUrl();
        if (url.isLocalFile())
            m_viewModel->loadDocument(url.toLocalFile());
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
        openFiles(paths, !CommandRouting::targetOf(n.userInfo));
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
    c->setHandler(createVaultNote, [this](const CommandNotification&) {
        if (m_viewModel->activeVault())
            m_viewModel->createNoteInVault(L10n::f(QStringLiteral("workspace.untitled_document")));
    });
    c->setHandler(createVaultFolder, [this](const CommandNotification&) {
        if (m_viewModel->activeVault())
            m_viewModel->createFolderInVault(L10n::f(QStringLiteral("workspace.new_folder_name")));
    });
    const QList<std::pair<QString, QString>> formats{{formatBold, applyBold},         {formatItalic, applyItalic},
                                                     {formatCode, applyCode},         {formatHeading1, applyHeading1},
                                                     {formatHeading2, applyHeading2}, {formatHeading3, applyHeading3}};
    for (const auto& [format, apply] : formats)
        c->setHandler(format, [apply](const CommandNotification&) { CommandBus::shared().post(apply); });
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
            presentHostedSheet(HostedSheet::Kind::repository);
        });
}

void ContentView::presentHostedSheet(HostedSheet::Kind kind)
{
    if (m_sheet)
        return;
    // Window-modal but not blocking: the sheet answers through its own view, and the
    // command that opened it returns at once.
    auto* sheet = new HostedSheet(kind, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_showingSheet = kind;
    m_sheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet == sheet)
            m_sheet = nullptr;
        m_showingSheet.reset();
    });
    if (m_sheetPresenter) {
        m_sheetPresenter(*sheet);
        if (m_sheet == sheet)
            sheet->close();
        return;
    }
    sheet->open();
}

void ContentView::openVaultFromDialog()
{
    const auto folder = m_services.filePicker->openFolderPath();
    if (!folder || folder->isEmpty())
        return;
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

void ContentView::presentVaultHeuristicDialog()
{
    if (!m_viewModel->showVaultHeuristicDialog() || !m_viewModel->pendingVaultURL())
        return;
    const QString folder = *m_viewModel->pendingVaultURL();
    const Asker::Answer answer =
        m_services.asker->ask({Asker::Style::informational,
                               L10n::f(QStringLiteral("vault.mode.heuristic.title")),
                               L10n::f(QStringLiteral("vault.mode.heuristic.message")),
                               {L10n::f(QStringLiteral("vault.mode.heuristic.button.lazy")),
                                L10n::f(QStringLiteral("vault.mode.heuristic.button.force_indexed")),
                                L10n::f(QStringLiteral("general.cancel"))}});
    m_viewModel->setShowVaultHeuristicDialog(false);
    m_viewModel->setPendingVaultURL(std::nullopt);
    m_viewModel->setPendingVaultMode(std::nullopt);
    if (answer == Asker::firstButton)
        m_viewModel->openVault(folder, VaultEnumerationMode::lazyTree);
    else if (answer == Asker::secondButton)
        m_viewModel->openVault(folder, VaultEnumerationMode::indexedVault);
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
        showErrorAlert(QStringLiteral("Open a repository first."));
        return;
    }
    QPointer<ContentView> self(this);
    auto future = push ? service.push(*workspace) : service.pull(*workspace);
    future.then(this, [self](const ExternalRepositoryService::Outcome<void>& outcome) {
        if (self && !outcome)
            self->showErrorAlert(outcome.error().description());
    });
}

void ContentView::handleDroppedFileCommand(const CommandNotification& notification)
{
    const std::optional<QString> path = postedFile(notification);
    if (!path || !OpenFileDispatcher::shared().shouldHandle(*path))
        return;
    const QString column = notification.userInfo.value(CommandNames::columnKey).toString();
    if (splitViewEffective() && (column == u"right" || column == u"left")) {
        m_opener->handleFileDrop(*path, column == u"right" ? SplitColumn::right : SplitColumn::left);
        return;
    }
    m_opener->processDroppedFile(*path);
}

void ContentView::showAutocompleteToast(const QString& message)
{
    if (!m_toast) {
        m_toast = new AutocompleteFallbackToast(message, this);
        m_toastHide = new QTimer(this);
        m_toastHide->setSingleShot(true);
        m_toastHide->setInterval(3000);
        connect(m_toastHide, &QTimer::timeout, m_toast, &QWidget::hide);
    }
    m_toast->setText(message);
    m_toast->adjustSize();
    m_toast->move((width() - m_toast->width()) / 2, height() - m_toast->height() - 40);
    m_toast->raise();
    m_toast->show();
    m_toastHide->start();
}

void ContentView::togglePanel(bool sidebar)
{
    bool& visible = sidebar ? m_sidebarVisible : m_inspectorVisible;
    visible = !visible;
    if (sidebar)
        AppSettings::shared().setIsSidebarVisible(visible);
    else
        AppSettings::shared().setIsInspectorVisible(visible);
    applyPanelVisibility();
    CommandBus::shared().post(sidebar ? CommandNames::sidebarVisibilityChanged
                                      : CommandNames::inspectorVisibilityChanged,
                              window(), {{CommandNames::visibleKey, visible}});
}

void ContentView::closeActiveTabOrWindow()
{
    const std::optional<WorkspaceTab> tab = m_viewModel->activeTab();
    if (!tab) {
        if (window() != this)
            window()->close();
        return;
    }
    if (!confirmCloseIfDirty(*tab))
        return;
    const bool splitShown = splitViewEffective();
    if (splitShown && m_fileState.secondaryTabID == tab->id()) {
        m_fileState.secondaryTabID.reset();
        AppSettings::shared().setSplitViewActive(false);
    }
    m_viewModel->closeTab(*tab, false);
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
    if (!confirmCloseWindow() || window() == this)
        return;
    // Every tab is saved or discarded now: the window's own guard finds nothing to ask.
    window()->close();
}
