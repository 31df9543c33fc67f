#include "contentview.h"

#include "editor/heldinput.h"

#include "activecolumnstatus.h"
#include "appheader.h"
#include "appmenushortcuts.h"
#include "autocompletefallbacktoast.h"
#include "automation/skills/skillsheets.h"
#include "automation/views/actionsheets.h"
#include "cloud/autocompleteprovider.h"
#include "cloud/cloudsheets.h"
#include "conversion/officeimport.h"
#include "dialogworkspacefilepicker.h"
#include "dictationcontroller.h"
#include "documentopener.h"
#include "documentsaver.h"
#include "droppeditems.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "editorpanebinding.h"
#include "editorstatusstrip.h"
#include "foundation/commandbus.h"
#include "foundation/hexcolor.h"
#include "heldinputwait.h"
#include "inspectorcolumn.h"
#include "inspectorwiring.h"
#include "liveresizevalue.h"
#include "messageboxasker.h"
#include "panels/panelsheets.h"
#include "panels/workspacetabsview.h"
#include "panelslide.h"
#include "platformconnector.h"
#include "repositories/externalrepositoryservice.h"
#include "repositories/views/repositorysheets.h"
#include "resizabledivider.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/settingkey.h"
#include "shellrule.h"
#include "sidepanelfit.h"
#include "splitcolumnview.h"
#include "spliteditorpair.h"
#include "splitratiodivider.h"
#include "splitviewcontroller.h"
#include "templates/templategallerysheets.h"
#include "templates/themedecorationoverlay.h"
#include "templates/workflowdocumenttransforms.h"
#include "templates/workflowpanelstate.h"
#include "toolbarbinding.h"
#include "unsavedchangesguard.h"
#include "vaultsidebarwiring.h"
#include "windowcommandreceiver.h"
#include "windowtoolbar.h"
#include "workspace/workspaceviewmodel.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

ContentView::ContentView(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setAcceptDrops(true);
    setMinimumSize(minimumContentWidth, minimumContentHeight);
    PanelSheets::registerViews(&AppMenuShortcuts::shortcutText);
    CloudSheets::registerViews();
    SkillSheets::registerViews();
    TemplateGallerySheets::registerViews([](QWidget* window) -> TextEditView* {
        auto* root = qobject_cast<ContentView*>(window);
        return root ? root->activeEditor() : nullptr;
    });
    RepositorySheets::registerViews();
    ActionSheets::registerViews();
    // The editors made below take their AI suggestions from the shared provider.
    AutocompleteSource::setShared(&AutocompleteProvider::shared());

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
    m_editor = new TextEditView({}, &AppSettings::shared(), m_editorColumn);
    buildEditorArea();
    m_statusStrip = new EditorStatusStrip(m_statusBarSlot);
    m_statusBarSlot->layout()->addWidget(m_statusStrip);
    bindEditorToDocument();
    m_workflow = new WorkflowPanelState(this);
    m_workflow->setDocument(m_viewModel->document());
    connect(m_viewModel.get(), &WorkspaceViewModel::documentChanged, this, [this] {
        bindEditorToDocument();
        m_workflow->setDocument(m_viewModel->document());
    });
    connect(m_editor, &TextEditView::textChanged, this, [this] {
        // The view stored the edit in the document; the workspace owns the flags. They
        // change only when the document comes to differ from its saved state or comes
        // back to it (an undo): the window's marks and the inspector follow a change of
        // the flags, not every keystroke.
        m_viewModel->noteDocumentEdited(m_editor->document() ? m_editor->document() : m_viewModel->document());
    });
    connect(m_viewModel.get(), &WorkspaceViewModel::errorMessageChanged, this, [this] { showErrorIfAny(); });
    // Files git changed in a working copy (a pull, from the menu or the repository
    // browser): the notes open here follow them.
    connect(&ExternalRepositoryService::shared(), &ExternalRepositoryService::workingCopyFilesChanged, this,
            [this](const QString& folder) { m_viewModel->followFilesChangedOnDisk(folder); });
    // The export sheet, while the workspace's flag is up (asked once the command that
    // raised it has returned).
    connect(m_viewModel.get(), &WorkspaceViewModel::showExportPanelChanged, this, [this] {
        if (m_viewModel->showExportPanel())
            QMetaObject::invokeMethod(this, &ContentView::presentExportPanel, Qt::QueuedConnection);
    });
    // The vault-mode dialogs, for whatever raised their flags; asked once the command
    // that raised one has returned.
    const auto askVaultMode = [this] {
        QMetaObject::invokeMethod(this, &ContentView::presentVaultModeDialogs, Qt::QueuedConnection);
    };
    connect(m_viewModel.get(), &WorkspaceViewModel::showVaultHeuristicDialogChanged, this, askVaultMode);
    connect(m_viewModel.get(), &WorkspaceViewModel::showCapReachedDialogChanged, this, askVaultMode);
    connect(m_viewModel.get(), &WorkspaceViewModel::showVaultModeDowngradeDialogChanged, this, askVaultMode);
    // A link names its note from the note it is written in.
    connect(m_editor, &TextEditView::openWikilink, this,
            [this](const QString& target) { followWikilink(m_editor, target); });
    // A followed link to a heading or a block puts the caret there, in the editor that
    // shows the note (once it shows it).
    connect(&m_viewModel->vaultFileOperations(), &VaultFileOperations::linkFragmentReached, this,
            [this](const std::shared_ptr<MarkdownDocument>& document, qsizetype location) {
                QMetaObject::invokeMethod(
                    this,
                    [this, weak = std::weak_ptr<MarkdownDocument>(document), location] {
                        const std::shared_ptr<MarkdownDocument> shown = weak.lock();
                        TextEditView* editor = nullptr;
                        if (shown && m_editor->document() == shown)
                            editor = m_editor;
                        else if (shown && m_secondaryEditor && m_secondaryEditor->document() == shown)
                            editor = m_secondaryEditor;
                        if (editor)
                            revealLocation(editor, location);
                    },
                    Qt::QueuedConnection);
            });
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
    // A PDF is made on a worker thread; the status bar shows it while the window goes on.
    connect(m_exporter, &DocumentExporter::pendingPDFExportsChanged, m_statusStrip,
            [this](int count) { m_statusStrip->setExportingPDF(count > 0); });
    // A long file is read on a pool thread before its tab appears.
    connect(m_viewModel.get(), &WorkspaceViewModel::isLoadingChanged, m_statusStrip,
            [this] { m_statusStrip->setReadingDocument(m_viewModel->isLoading()); });
    // What is typed into an empty untitled tab that a file being read is to take over
    // waits for the file's text, as it would have landed in it had the file been read
    // at once; what is typed into any other note lands in that note.
    m_viewModel->setHeldInputCheck([](const MarkdownDocument& document) { return HeldInput::holds(&document); });
    connect(m_viewModel.get(), &WorkspaceViewModel::isLoadingChanged, this, &ContentView::updateAwaitedText);
    // Each tab asked for waits for its own read from the moment it shows, however many
    // reads run.
    connect(m_viewModel.get(), &WorkspaceViewModel::awaitedReadsChanged, this, &ContentView::updateAwaitedText);
    connect(m_viewModel.get(), &WorkspaceViewModel::activeTabIDChanged, this, &ContentView::updateAwaitedText);
    connect(m_viewModel.get(), &WorkspaceViewModel::openTabsChanged, this, [this] {
        followTabDocuments();
        updateAwaitedText();
    });
    followTabDocuments();
    // A preview holding what was typed for it is kept, as an edit keeps it.
    connect(m_editor->textView(), &EditorTextView::inputHeld, this, [this] {
        if (m_editor->document() && m_editor->document() == m_viewModel->document())
            m_viewModel->tabList().pinActiveTab();
    });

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
    m_heldWait = new HeldInputWait(*m_viewModel, [this] { return m_editor->textView(); }, this);
    m_commands = new WindowCommandReceiver(this, [this] { return m_hostWindowID; });
    // While a close, a quit or a move to the trash waits for held input or asks its
    // questions, the window's commands wait behind it, in order.
    m_commands->setGate([this](std::function<void()> run) { m_heldWait->whenFree(std::move(run)); });
    installCommandHandlers();
    CommandBus::shared().observe(
        CommandNames::scrivletAutocompleteFallback, this, [this](const CommandNotification& n) {
            showAutocompleteToast(
                L10n::f(AutocompleteFallbackToast::textKey(n.userInfo.value(QStringLiteral("reason")).toString())));
        });

    m_toolbarBinding = new ToolbarBinding(*this);
    m_activeColumnStatus = new ActiveColumnStatus(*this);
    applyTheme();
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& setting) {
        if (SettingKey::concernsThemeColors(setting))
            applyTheme();
    });
    connectWindowParts(InspectorWiring::install(*this));
    installVaultSidebar(*this);
    // The shared sync manager's conflicts.
    connectSyncConflicts();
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
    m_services.convertToMarkdown = &OfficeImport::convert;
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
    // The side panels' widths: the live width while a handle is dragged, else the
    // setting, which the end of the drag writes once.
    AppSettings& settings = AppSettings::shared();
    m_sidebarWidth = std::make_unique<LiveResizeValue>([&settings] { return settings.vaultSidebarWidth(); },
                                                       [&settings](double w) { settings.setVaultSidebarWidth(w); });
    m_inspectorWidth =
        std::make_unique<LiveResizeValue>([&settings] { return settings.inspectorSidebarWidth(); },
                                          [&settings](double w) { settings.setInspectorSidebarWidth(w); });
    // A drag starts from the width the panel shows, which a narrow window may have shrunk.
    m_sidebarDivider = new ResizableDivider([this] { return double(m_panelFit->sidebarWidth()); },
                                            ResizableDivider::Edge::leading, 200, 460, m_editorShell);
    m_sidebarDivider->setObjectName(QStringLiteral("sidebarDivider"));
    row->addWidget(m_sidebarDivider);
    connect(m_sidebarDivider, &ResizableDivider::liveChange, this, [this](std::optional<double> width) {
        m_sidebarWidth->handle(width);
        m_panelFit->refit();
    });
    auto* mainColumn = new QWidget(m_editorShell);
    row->addWidget(mainColumn, 1);
    auto* column = new QVBoxLayout(mainColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbarSlot = makeSlot(mainColumn, "toolbarSlot");
    column->addWidget(m_toolbarSlot);
    m_rules << new ShellRule(mainColumn);
    column->addWidget(m_rules.last());
    auto* editorArea = new QWidget(mainColumn);
    auto* areaRow = new QHBoxLayout(editorArea);
    areaRow->setContentsMargins(0, 0, 0, 0);
    areaRow->setSpacing(0);
    m_editorColumn = makeSlot(editorArea, "editorColumn");
    m_editorColumn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    areaRow->addWidget(m_editorColumn, 1);
    m_inspectorDivider = new ResizableDivider([this] { return double(m_panelFit->inspectorWidth()); },
                                              ResizableDivider::Edge::trailing, 240, 520, editorArea);
    m_inspectorDivider->setObjectName(QStringLiteral("inspectorDivider"));
    areaRow->addWidget(m_inspectorDivider);
    connect(m_inspectorDivider, &ResizableDivider::liveChange, this, [this](std::optional<double> width) {
        m_inspectorWidth->handle(width);
        m_panelFit->refit();
    });
    m_inspectorSlot = makeSlot(editorArea, "inspectorSlot");
    areaRow->addWidget(m_inspectorSlot);
    column->addWidget(editorArea, 1);
    m_rules << new ShellRule(mainColumn);
    column->addWidget(m_rules.last());
    m_statusBarSlot = makeSlot(mainColumn, "statusBarSlot");
    column->addWidget(m_statusBarSlot);
    // The panels give way to the editor and the toolbar in a narrow window.
    m_panelFit = new SidePanelFit(*this);
}

std::optional<double> ContentView::liveSidebarWidth() const
{
    return m_sidebarWidth->live();
}

std::optional<double> ContentView::liveInspectorWidth() const
{
    return m_inspectorWidth->live();
}

std::optional<double> ContentView::liveSplitRatio() const
{
    return m_splitRatio->live();
}

// --- The editor area: the single editor, the split pair and the decoration ---------------

void ContentView::buildEditorArea()
{
    AppSettings& settings = AppSettings::shared();
    m_splitRatio = std::make_unique<LiveResizeValue>([&settings] { return settings.splitViewRatio(); },
                                                     [&settings](double r) { settings.setSplitViewRatio(r); });
    m_splitPair = new SplitEditorPair(
        m_editor, [this] { return m_splitRatio->current(); }, m_editorColumn);
    m_editorColumn->layout()->addWidget(m_splitPair);
    connect(m_splitPair->divider(), &SplitRatioDivider::liveChange, this, [this](std::optional<double> ratio) {
        m_splitRatio->handle(ratio);
        m_splitPair->relayout();
    });
    m_primaryBinding = new EditorPaneBinding(m_editor, m_viewModel.get(), this);
    m_splitView = new SplitViewController(*m_viewModel, m_fileState, *m_opener, this);
    connect(m_splitView, &SplitViewController::changed, this, &ContentView::updateEditorArea);
    connect(m_viewModel.get(), &WorkspaceViewModel::openTabsChanged, this, &ContentView::updateEditorArea);
    connect(m_viewModel.get(), &WorkspaceViewModel::activeTabIDChanged, this, &ContentView::updateEditorArea);

    const auto noteText = [this](const QString& text) {
        return DroppedItems::noteForText(text, m_viewModel->vaultNotes()).has_value();
    };
    for (const SplitColumn column : {SplitColumn::left, SplitColumn::right}) {
        SplitColumnView* view = m_splitPair->column(column);
        view->isNoteText = noteText;
        connect(view, &SplitColumnView::clicked, this, [this, column] { m_splitView->activate(column); });
        connect(view, &SplitColumnView::noteDropped, this,
                [this, column](const QString& text) { m_splitView->handleNoteIDDrop(text, column); });
        connect(view, &SplitColumnView::filesDropped, this, [this, column](const QStringList& files) {
            // After the drop has ended, so that a question never runs inside the drag.
            QTimer::singleShot(0, this, [this, column, files] {
                for (const QString& path : files)
                    m_splitView->handleFileDrop(path, column);
            });
        });
        connect(view, &SplitColumnView::dragHoverChanged, view, &SplitColumnView::setDropHovered);
    }
    connect(m_editor, &TextEditView::cursorChanged, this, [this] {
        if (splitViewEffective() && !m_primaryBinding->isBinding())
            m_splitView->activate(SplitColumn::left);
    });

    m_decoration = new ThemeDecorationOverlay(m_editor);
    m_decoration->follow(m_editor->textView());
    m_decoration->hide();
    connect(m_editor->textView()->document(), &QTextDocument::blockCountChanged, this, [this] {
        if (m_decoration->decoration() && AppSettings::shared().showLineNumbers())
            updateDecoration();
    });
    connect(&settings, &AppSettings::changed, this, [this](const QString& setting) {
        if (setting.isEmpty() || setting == SettingKey::splitViewActive)
            updateEditorArea();
        if (setting.isEmpty() || setting == SettingKey::splitViewRatio)
            m_splitPair->relayout();
        if (setting.isEmpty() || SettingKey::concernsThemeColors(setting) || setting == SettingKey::currentTemplate
            || setting == SettingKey::showLineNumbers || setting == SettingKey::editorPadding
            || setting == SettingKey::fontSize)
            updateDecoration();
    });

    m_inspectorColumn = new InspectorColumn(
        *m_viewModel, *m_splitView, [this](const QString& message) { showAutocompleteToast(message); }, this);
}

void ContentView::updateEditorArea()
{
    const bool split = m_splitView->splitViewEffective();
    m_editor->setSplitColumnTag(split ? std::optional<QString>(QStringLiteral("left")) : std::nullopt);
    if (split && !m_secondaryEditor) {
        m_secondaryEditor = new TextEditView({}, &AppSettings::shared(), m_splitPair->rightColumn());
        m_secondaryEditor->setSplitColumnTag(QStringLiteral("right"));
        m_splitPair->rightColumn()->setEditor(m_secondaryEditor);
        m_secondaryBinding = new EditorPaneBinding(m_secondaryEditor, m_viewModel.get(), this);
        connect(m_secondaryEditor, &TextEditView::textChanged, this, &ContentView::secondaryTextEdited);
        connect(m_secondaryEditor, &TextEditView::cursorChanged, this, [this] {
            if (splitViewEffective() && !m_secondaryBinding->isBinding())
                m_splitView->activate(SplitColumn::right);
        });
        connect(m_secondaryEditor, &TextEditView::openWikilink, this,
                [this](const QString& target) { followWikilink(m_secondaryEditor, target); });
        applyLayoutTheme();
    }
    if (m_secondaryBinding) {
        if (split)
            m_secondaryBinding->bind(m_fileState.secondaryTabID, m_splitView->secondaryDocument());
        else
            m_secondaryBinding->bind(std::nullopt, {});
    }
    m_splitPair->setSplitShown(split);
    const SplitColumn active = m_splitView->activeSplitColumn();
    const std::optional<SplitColumn> flash = m_splitView->splitFlashColumn();
    for (const SplitColumn column : {SplitColumn::left, SplitColumn::right}) {
        SplitColumnView* view = m_splitPair->column(column);
        view->setActive(!split || active == column);
        view->setFlashing(split && flash == column);
    }
    updateDecoration();
    if (m_inspectorColumn)
        m_inspectorColumn->refresh();
}

void ContentView::secondaryTextEdited()
{
    // The right column's edit is stored in its document by the editor; it is marked
    // modified and its tab pinned here, so that no guard passes it by and no preview
    // reuses its tab. The cloud upload stays with the window's own document.
    const std::optional<QUuid> tabID = m_secondaryBinding->tab();
    const std::shared_ptr<MarkdownDocument> document = m_secondaryEditor->document();
    if (!tabID || !document)
        return;
    m_viewModel->noteDocumentEdited(document);
    for (const WorkspaceTab& tab : m_viewModel->openTabs())
        if (tab.id() == *tabID && !tab.isPinned()) {
            WorkspaceTab pinned = tab;
            pinned.setIsPinned(true);
            m_viewModel->setActiveTab(pinned);
            break;
        }
}

void ContentView::updateDecoration()
{
    AppSettings& settings = AppSettings::shared();
    const auto decoration = ThemeDecorationOverlay::decorationFor(settings.currentTemplate().id);
    m_decoration->setDecoration(decoration);
    const bool shown = decoration && !splitViewEffective();
    if (shown) {
        m_decoration->setColors(settings.resolvedThemeColors());
        const qsizetype lines = m_editor->textView()->document()->blockCount();
        m_decoration->setInsets(ThemeDecorationOverlay::effectiveTextLeftInset(lines, settings),
                                settings.editorPadding());
    }
    m_decoration->setVisible(shown);
    if (shown)
        m_decoration->raise();
}

double ContentView::effectiveTextLeftInset(QStringView content)
{
    return ThemeDecorationOverlay::effectiveTextLeftInset(content, AppSettings::shared());
}

void ContentView::applyLayoutTheme()
{
    const TemplateColors colors = AppSettings::shared().resolvedThemeColors();
    for (ShellRule* rule : std::as_const(m_rules))
        rule->setTextColor(colorFromHex(colors.text));
    for (const SplitColumn column : {SplitColumn::left, SplitColumn::right})
        m_splitPair->column(column)->setColors(colorFromHex(colors.accent), colorFromHex(colors.background));
    updateDecoration();
}

TextEditView* ContentView::activeEditor() const
{
    if (m_secondaryEditor && splitViewEffective() && m_splitView->activeSplitColumn() == SplitColumn::right)
        return m_secondaryEditor;
    return m_editor;
}

std::shared_ptr<MarkdownDocument> ContentView::secondaryDocument() const
{
    return m_splitView->secondaryDocument();
}

void ContentView::toggleSplitView()
{
    m_splitView->toggleSplitView();
}

bool ContentView::splitToggleDisabled() const
{
    return m_splitView->splitToggleDisabled();
}

void ContentView::handleSidebarSelect(const VaultNoteRef& note)
{
    m_splitView->handleSidebarSelect(note);
}

void ContentView::handleSidebarDoubleClick(const VaultNoteRef& note)
{
    m_splitView->handleSidebarDoubleClick(note);
}

void ContentView::handleTabBarSelect(const WorkspaceTab& tab)
{
    m_splitView->handleTabBarSelect(tab);
    // The keys typed next go to the text of the tab chosen: the editor of the column
    // that shows it.
    activeEditor()->textView()->setFocus(Qt::MouseFocusReason);
}

void ContentView::runSkill(const QString& slug)
{
    m_inspectorColumn->runSkill(slug);
}

void ContentView::applyPanelVisibility(bool animated)
{
    if (!m_sidebarSlide) {
        m_sidebarSlide = new PanelSlide(
            m_sidebarSlot, m_sidebarDivider, [this] { return m_panelFit->sidebarWidth(); }, this);
        m_sidebarSlide->setObjectName(QStringLiteral("sidebarSlide"));
        m_inspectorSlide = new PanelSlide(
            m_inspectorSlot, m_inspectorDivider, [this] { return m_panelFit->inspectorWidth(); }, this);
        m_inspectorSlide->setObjectName(QStringLiteral("inspectorSlide"));
        for (PanelSlide* slide : {m_sidebarSlide, m_inspectorSlide})
            connect(m_panelFit, &SidePanelFit::fitChanged, slide, &PanelSlide::refresh);
    }
    // The sidebar comes in from the leading edge, the inspector from the trailing one.
    animated = animated && isVisible();
    m_sidebarSlide->setShown(m_sidebarVisible, animated);
    m_inspectorSlide->setShown(m_inspectorVisible, animated);
}

void ContentView::bindEditorToDocument()
{
    const auto& document = m_viewModel->document();
    if (m_editor->document() == document && m_primaryBinding->tab() == m_viewModel->activeTabID())
        return;
    // The editor shows the active tab's document from that tab's remembered offset.
    m_primaryBinding->bind(m_viewModel->activeTabID(), document);
    updateDecoration();
    m_inspectorColumn->refresh();
}

bool ContentView::splitViewEffective() const
{
    return m_splitView->splitViewEffective();
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_platformConnected) {
        // When a window first appears its editor takes the keyboard, and the window
        // connects the shared platform client (every window does).
        m_platformConnected = true;
        m_editor->setFocus(Qt::OtherFocusReason);
        QTimer::singleShot(0, this, [] { PlatformConnector::connectOnAppear(); });
    }
    // The alerts wait for the next event-loop turn, so that the window is up behind
    // them and show() itself never blocks on one.
    if (!m_pendingErrors.isEmpty())
        QMetaObject::invokeMethod(this, &ContentView::showPendingErrors, Qt::QueuedConnection);
}

void ContentView::applyTheme()
{
    const TemplateColors colors = AppSettings::shared().resolvedThemeColors();
    QPalette p = palette();
    p.setColor(QPalette::Window, colorFromHex(colors.background));
    setPalette(p);
    m_header->applyTheme(colors);
    m_statusStrip->applyTheme(colors);
    applyLayoutTheme();
    if (m_toolbarBinding) {
        m_toolbarBinding->toolbar()->applyTheme(colors);
        m_toolbarBinding->dictation()->setBannerTextColor(colorFromHex(colors.text));
    }
}

WindowToolbar* ContentView::toolbar() const
{
    return m_toolbarBinding ? m_toolbarBinding->toolbar() : nullptr;
}

DictationController* ContentView::dictation() const
{
    return m_toolbarBinding ? m_toolbarBinding->dictation() : nullptr;
}

// --- The parts that answer each other's requests ----------------------------------------

void ContentView::connectWindowParts(InspectorWiring& inspector)
{
    // The inspector describes the active column's document and acts on the document
    // whose items were clicked.
    inspector.shownDocument = [this] { return m_inspectorColumn->activeColumnDocument(); };
    connect(m_inspectorColumn, &InspectorColumn::activeColumnDocumentChanged, &inspector,
            &InspectorWiring::shownDocumentChanged);
    inspector.editorShowing = [this](const std::shared_ptr<MarkdownDocument>& document) -> QObject* {
        if (!document)
            return nullptr;
        if (m_editor->document() == document)
            return m_editor->textView();
        if (splitViewEffective() && m_secondaryEditor && m_secondaryEditor->document() == document)
            return m_secondaryEditor->textView();
        return nullptr;
    };
    inspector.onRunSkill = [this](const std::shared_ptr<MarkdownDocument>&, const QString& slug) { runSkill(slug); };
    inspector.onBulkRename = [this](const std::shared_ptr<MarkdownDocument>& document, MarkerKind kind,
                                    const QString& label) { requestBulkRenameMarker(kind, label, document); };
    inspector.onToggleMarker = [this](const std::shared_ptr<MarkdownDocument>& document, MarkerKind kind, int line) {
        WorkflowDocumentTransforms::toggleMarker(*m_viewModel, kind, line, document);
    };
    inspector.onScaleIngredients = [this](const std::shared_ptr<MarkdownDocument>& document) {
        requestScaleSheet(document);
    };
    inspector.onOpenPricingBuilder = [this](const std::shared_ptr<MarkdownDocument>& document) {
        requestPricingTierSheet(document);
    };
    inspector.shownDocumentChanged();

    // The tab strip lives in the toolbar; a choice goes to the active column, a rename to
    // the double-clicked tab's document.
    WorkspaceTabsView* tabs = inspector.tabStrip();
    tabs->onSelect = [this](const WorkspaceTab& tab) { handleTabBarSelect(tab); };
    if (WindowToolbar* bar = toolbar()) {
        bar->setTabStrip(tabs);
        inspector.onRenameTab = [bar](const WorkspaceTab& tab) { bar->requestRename(tab.id()); };
        connect(bar, &WindowToolbar::renameRequested, this, &ContentView::requestRenameDocument);
    }
}
