#include "inspectorwiring.h"

#include "contentview.h"
#include "documents/documentanalyzer.h"
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "foundation/hexcolor.h"
#include "foundation/textrules.h"
#include "heldinputwait.h"
#include "panels/rightinspectorpanel.h"
#include "panels/workspaceinspectorview.h"
#include "panels/workspacetabsview.h"
#include "platform/tessaramindservice.h"
#include "platform/workspacemirrorsync.h"
#include "propertytypingrun.h"
#include "settings/appsettings.h"
#include "settings/localizationbus.h"
#include "unsavedchangesguard.h"
#include "windowlog.h"
#include "templates/workflowpanelstate.h"
#include "workspace/workspaceviewmodel.h"

#include <QBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QUuid>

InspectorWiring& InspectorWiring::install(ContentView& view)
{
    if (InspectorWiring* existing = of(view))
        return *existing;
    return *new InspectorWiring(view);
}

InspectorWiring* InspectorWiring::of(const ContentView& view)
{
    return view.findChild<InspectorWiring*>(QString(), Qt::FindDirectChildrenOnly);
}

InspectorWiring::InspectorWiring(ContentView& view)
    : QObject(&view)
    , m_view(view)
{
    shownDocument = [this] { return m_view.viewModel()->document(); };
    editorShowing = [this](const Document& document) -> QObject* {
        TextEditView* editor = m_view.editor();
        if (!document || !editor || editor->document() != document)
            return nullptr;
        return editor->textView();
    };
    splitActive = [this] { return m_view.splitViewEffective(); };
    secondaryTabID = [this]() -> std::optional<QUuid> { return m_view.fileState().secondaryTabID; };
    // Until the window's parts for them arrive, these say so in the log.
    onRunSkill = [](const Document&, const QString& slug) {
        qCInfo(lcWindow).noquote() << "skill run not connected; skill" << slug;
    };
    onBulkRename = [](const Document&, MarkerKind kind, const QString&) {
        qCInfo(lcWindow).noquote() << "marker rename not connected; kind" << rawValue(kind);
    };
    onToggleMarker = [](const Document&, MarkerKind kind, int line) {
        qCInfo(lcWindow).noquote() << "marker toggle not connected; kind" << rawValue(kind) << "line" << line;
    };
    onScaleIngredients = [](const Document&) { qCInfo(lcWindow) << "ingredient scaling not connected"; };
    onOpenPricingBuilder = [](const Document&) { qCInfo(lcWindow) << "pricing tiers not connected"; };
    onRenameTab = [](const WorkspaceTab&) { qCInfo(lcWindow) << "tab rename not connected"; };

    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(0);
    // Neither waits for the main thread to work through the shown document's text.
    connect(m_refresh, &QTimer::timeout, this, &InspectorWiring::refreshWhenAnalysed);
    m_restingRefresh = new QTimer(this);
    m_restingRefresh->setSingleShot(true);
    m_restingRefresh->setInterval(RightInspectorPanel::documentRestMilliseconds);
    connect(m_restingRefresh, &QTimer::timeout, this, &InspectorWiring::refreshWhenAnalysed);

    // In the theme's colours from the start, which the first refresh passes again.
    m_panel = new RightInspectorPanel(AppSettings::shared().resolvedThemeColors(), view.inspectorSlot());
    view.inspectorSlot()->layout()->addWidget(m_panel);
    m_tabs = new WorkspaceTabsView(view.toolbarSlot());
    if (auto* box = qobject_cast<QBoxLayout*>(view.toolbarSlot()->layout()))
        box->insertWidget(0, m_tabs);
    else
        view.toolbarSlot()->layout()->addWidget(m_tabs);
    wireActions();
    connectSignals();
    shownDocumentChanged();
}

void InspectorWiring::wireActions()
{
    WorkspaceViewModel* model = m_view.viewModel();
    InspectorPanelActions& actions = m_panel->actions;
    // The note of a backlink takes the keyboard, as every note opened does.
    actions.onOpenBacklink = [this, model](const BacklinkItem& item) {
        m_view.heldInputWait().whenFree([view = QPointer<ContentView>(&m_view), model, source = item.source] {
            if (view)
                view->openAndFocus([model, source] { model->openNote(source, false); });
        });
    };
    // Into the document the panel shows, whichever column that is. The keys typed into
    // one field are one step of the editor's undo history.
    m_typingRun = new PropertyTypingRun(this);
    actions.onUpdateProperty = [this, model](const DocumentProperty& property) {
        const Document document = currentShownDocument();
        const MarkdownDocument::EditStep step =
            m_typingRun->step(document ? document : model->document(), property.key());
        if (updateProperty(*model, property, document, step))
            scheduleRefresh();
    };
    actions.onRemoveProperty = [this, model](const QString& key) {
        m_typingRun->end();
        removeProperty(*model, key, currentShownDocument());
        scheduleRefresh();
    };
    // Undo and Redo in a property's field go to the editor showing the document: its
    // history holds the field's edits with every other edit of the text.
    const auto historyCommand = [this](const QString& command) {
        if (QObject* editor = editorShowing ? editorShowing(currentShownDocument()) : nullptr)
            CommandBus::shared().post(command, editor);
    };
    actions.onUndo = [historyCommand] { historyCommand(QStringLiteral("applyUndo")); };
    actions.onRedo = [historyCommand] { historyCommand(QStringLiteral("applyRedo")); };
    actions.onSyncNow = [this] { m_view.mirrorActiveVault(); };
    actions.onUnbindWorkspace = [model] { model->setMirrorWorkspace(std::nullopt); };
    actions.onJumpToWorkflowLine = [this](const Document& document, int line) {
        // Only into an editor that shows the document whose line was clicked.
        if (QObject* editor = editorShowing ? editorShowing(document) : nullptr)
            CommandBus::shared().post(CommandNames::jumpToLine, editor, {{QStringLiteral("line"), qint64(line)}});
    };
    actions.onBulkRename = [this](const Document& document, MarkerKind kind, const QString& label) {
        if (onBulkRename)
            onBulkRename(document, kind, label);
    };
    actions.onToggleMarker = [this](const Document& document, MarkerKind kind, int line) {
        if (onToggleMarker)
            onToggleMarker(document, kind, line);
    };
    actions.onScaleIngredients = [this](const Document& document) {
        if (onScaleIngredients)
            onScaleIngredients(document);
    };
    actions.onOpenPricingBuilder = [this](const Document& document) {
        if (onOpenPricingBuilder)
            onOpenPricingBuilder(document);
    };
    actions.onRunAISkill = [this](const Document& document, const QString& slug) {
        if (onRunSkill)
            onRunSkill(document, slug);
    };

    // While the window holds its tabs (a close waits for typed input), a choice of tab
    // comes in its turn.
    m_tabs->onSelect = [this, model](const WorkspaceTab& tab) {
        m_view.heldInputWait().whenFree([model, tab] { model->selectTab(tab); });
    };
    m_tabs->onClose = [this](const WorkspaceTab& tab) { m_view.closeTabAfterAsking(tab); };
    m_tabs->onRename = [this](const WorkspaceTab& tab) {
        if (onRenameTab)
            onRenameTab(tab);
    };
}

void InspectorWiring::connectSignals()
{
    WorkspaceViewModel* model = m_view.viewModel();
    // After the window's own handler, which points the workflow state at the view
    // model's document: it follows the shown document instead.
    connect(model, &WorkspaceViewModel::documentChanged, this, &InspectorWiring::shownDocumentChanged);
    // The current document's own changes (its text above all) wait for the text to rest.
    connect(model, &WorkspaceViewModel::documentStateChanged, m_restingRefresh, qOverload<>(&QTimer::start));
    // The view model announces its properties and backlinks after every edit, mostly as
    // they were: only a change refreshes at once, the rest waits for the text to rest.
    for (const auto signal : {&WorkspaceViewModel::documentPropertiesChanged, &WorkspaceViewModel::backlinksChanged})
        connect(model, signal, this, &InspectorWiring::modelDerivedStateChanged);
    for (const auto signal : {&WorkspaceViewModel::activeVaultChanged, &WorkspaceViewModel::openTabsChanged,
                              &WorkspaceViewModel::activeTabIDChanged, &WorkspaceViewModel::isDirtyChanged})
        connect(model, signal, this, &InspectorWiring::scheduleRefresh);
    connect(m_view.workflowPanel(), &WorkflowPanelState::changed, this, &InspectorWiring::scheduleRefresh);
    connect(&AppSettings::shared(), &AppSettings::changed, this, &InspectorWiring::scheduleRefresh);
}

void InspectorWiring::connectMirrorSync()
{
    if (m_mirrorSyncConnected)
        return;
    m_mirrorSyncConnected = true;
    WorkspaceMirrorSync& sync = WorkspaceMirrorSync::of(*m_view.viewModel());
    connect(&sync, &WorkspaceMirrorSync::mirrorSyncStateChanged, this, &InspectorWiring::scheduleRefresh);
    connect(&sync, &WorkspaceMirrorSync::lastMirrorSyncAtChanged, this, &InspectorWiring::scheduleRefresh);
    connect(&sync, &WorkspaceMirrorSync::lastMirrorSyncErrorChanged, this, &InspectorWiring::scheduleRefresh);
    // The last sync's time and error detail are worded as they are read: a language
    // switch reads them again.
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &InspectorWiring::scheduleRefresh);
}

InspectorWiring::Document InspectorWiring::currentShownDocument() const
{
    return shownDocument ? shownDocument() : m_view.viewModel()->document();
}

void InspectorWiring::shownDocumentChanged()
{
    const Document document = currentShownDocument();
    // The workflow, marker and meta block items describe the document shown.
    m_view.workflowPanel()->setDocument(document);
    m_panel->setDocument(document);
    // Its properties follow its text once the text rests (the view model announces only
    // its own document's changes).
    disconnect(m_shownConnection);
    if (document)
        m_shownConnection =
            connect(document.get(), &MarkdownDocument::contentChanged, m_restingRefresh, qOverload<>(&QTimer::start));
    scheduleRefresh();
}

void InspectorWiring::refreshWhenAnalysed()
{
    m_refresh->stop();
    m_restingRefresh->stop();
    disconnect(m_analysedConnection);
    const Document shown = currentShownDocument();
    if (!shown || DocumentAnalyzer::of(*shown).isCurrent()) {
        refreshNow();
        return;
    }
    // A long text takes its analysis a second or more: the tabs, which need none of it,
    // and a panel that still describes the document before must not wait for it.
    refreshTabStrip();
    if (m_refreshedWhole.lock() != shown)
        refreshPanel(false);
    DocumentAnalyzer& analyzer = DocumentAnalyzer::of(*shown);
    m_analysedConnection = connect(&analyzer, &DocumentAnalyzer::analysed, this, [this, document = shown.get()] {
        disconnect(m_analysedConnection);
        if (currentShownDocument().get() == document)
            refreshNow();
    });
    analyzer.request();
}

void InspectorWiring::scheduleRefresh()
{
    m_refresh->start();
}

void InspectorWiring::modelDerivedStateChanged()
{
    const WorkspaceViewModel* model = m_view.viewModel();
    if (m_shownDerivedState && m_shownDerivedState->properties == model->documentProperties()
        && m_shownDerivedState->backlinks == model->backlinks())
        return;
    scheduleRefresh();
}

void InspectorWiring::refreshNow()
{
    m_refresh->stop();
    m_restingRefresh->stop();
    disconnect(m_analysedConnection);
    refreshPanel(true);
    refreshTabStrip();
}

void InspectorWiring::refreshPanel(bool withTemplate)
{
    WorkspaceViewModel* model = m_view.viewModel();
    const AppSettings& settings = AppSettings::shared();
    InspectorPanelInputs inputs;
    // The template, the properties and the backlinks describe the document shown, as the
    // rest of the panel does.
    const Document shown = currentShownDocument();
    if (shown && withTemplate) {
        shown->refreshTemplateSidebarIfNeeded();
        inputs.templateSnapshot = shown->templateSidebarSnapshot();
    }
    if (withTemplate)
        m_refreshedWhole = shown;
    if (shown && shown != model->document()) {
        inputs.properties = shown->parsedProperties();
        inputs.backlinks = model->backlinksOf(shown);
        m_shownDerivedState.reset();
    } else {
        inputs.properties = model->documentProperties();
        inputs.backlinks = model->backlinks();
        m_shownDerivedState = ShownDerivedState{inputs.properties, inputs.backlinks};
    }
    inputs.hasVaultContext = model->activeVault().has_value();
    inputs.colors = settings.resolvedThemeColors();
    inputs.settingsAuthor = settings.templateDefaults().author;
    const auto& vault = model->activeVault();
    if (vault && vault->mirrorWorkspaceId && !vault->mirrorWorkspaceId->isEmpty()) {
        connectMirrorSync();
        const WorkspaceMirrorSync& sync = WorkspaceMirrorSync::of(*model);
        inputs.activeMirrorWorkspaceName = TessaramindService::shared().cachedWorkspaceName(*vault->mirrorWorkspaceId);
        inputs.lastMirrorSyncDescription = sync.lastMirrorSyncDescription();
        inputs.syncState = sync.mirrorSyncState();
        inputs.syncErrorDetail = sync.lastMirrorSyncError();
    }
    const WorkflowPanelState& workflow = *m_view.workflowPanel();
    inputs.workflowTitle = workflow.workflowTitle();
    inputs.workflowItems = workflow.workflowItems();
    inputs.markerGroups = workflow.markerGroups();
    inputs.metaEndBlockFields = workflow.metaEndBlockFields();
    m_panel->setInputs(inputs);
}

void InspectorWiring::refreshTabStrip()
{
    const WorkspaceViewModel* model = m_view.viewModel();
    const TemplateColors colors = AppSettings::shared().resolvedThemeColors();
    WorkspaceTabsView::Inputs tabs;
    tabs.tabs = model->openTabs();
    tabs.activeTabID = model->activeTabID();
    tabs.secondaryTabID = secondaryTabID ? secondaryTabID() : std::nullopt;
    tabs.splitActive = splitActive && splitActive();
    tabs.textColor = colorFromHex(colors.text);
    tabs.backgroundColor = colorFromHex(colors.background);
    tabs.accentColor = colorFromHex(colors.accent);
    m_tabs->setInputs(tabs);
}

namespace {

// After an edit of the target document: the view model's own document refreshes the
// workspace's derived state; the document is modified while it differs from its saved
// state, so that no guard passes it by.
void afterPropertyEdit(WorkspaceViewModel& model, const InspectorWiring::Document& document)
{
    model.noteDocumentEdited(document);
    if (document == model.document())
        model.refreshDerivedState();
}

} // namespace

bool InspectorWiring::updateProperty(WorkspaceViewModel& model, const DocumentProperty& property,
                                     const Document& target, MarkdownDocument::EditStep step)
{
    const Document document = target ? target : model.document();
    if (!document)
        return false;
    if (!WorkspaceInspectorView::isAcceptableKey(TextRules::trimmedWhitespaceAndNewlines(property.key()))) {
        qCWarning(lcWindow).noquote() << "property key refused:" << property.key();
        return false;
    }
    if (!document->setDocumentProperty(property, step))
        return false;
    afterPropertyEdit(model, document);
    return true;
}

void InspectorWiring::removeProperty(WorkspaceViewModel& model, const QString& key, const Document& target)
{
    const Document document = target ? target : model.document();
    if (!document)
        return;
    const quint64 revision = document->contentRevision();
    document->removeDocumentProperty(key);
    if (document->contentRevision() == revision)
        return;
    afterPropertyEdit(model, document);
}
