/*
 * Builds the inspector's column of sections and keeps it in step with the document and the inputs.
 * setDocument reads a short text at once and a long one through a job; later edits restart a timer
 * whose end leads to that job. setInputs compares new inputs with old and rebuilds the sections
 * that differ. Rebuilt sections are new widgets, which appear only once relayout puts them in the
 * stack, so a rebuild must be followed by it. m_textOf and m_textRevision record which text the
 * thumbnail shows and so whether it must be read again.
 */
#include "rightinspectorpanel.h"

#include "aiskillsection.h"
#include "documents/documentanalyzer.h"
#include "documents/documenttextjob.h"
#include "documents/markdowndocument.h"
#include "documents/metaendblockreplacer.h"
#include "frontmattervaluereader.h"
#include "inspectorrowlimit.h"
#include "inspectorstyle.h"
#include "markerclickaction.h"
#include "markersection.h"
#include "metablocksection.h"
#include "metadatasection.h"
#include "platformworkspacesection.h"
#include "settings/appsettings.h"
#include "settings/localizationbus.h"
#include "templatesidebarview.h"
#include "thumbnaillines.h"
#include "thumbnailsection.h"
#include "workflowsection.h"
#include "workspaceinspectorview.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Compares position by position, so the same items in another order count as different. A line
// number that moved is a difference too, since a click on the item uses it.
bool sameItems(const QList<WorkflowItem>& a, const QList<WorkflowItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].label() != b[i].label() || a[i].detail() != b[i].detail() || a[i].lineNumber() != b[i].lineNumber()
            || a[i].status() != b[i].status())
            return false;
    return true;
}

bool sameGroups(const QList<MarkerGroup>& a, const QList<MarkerGroup>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].title != b[i].title || !sameItems(a[i].items, b[i].items))
            return false;
    return true;
}

// A missing workspace name becomes an empty one here, so two states can be equal although only one
// has a workspace. setInputs therefore compares the optional names as well.
PlatformWorkspaceSection::State platformState(const InspectorPanelInputs& inputs)
{
    return {inputs.activeMirrorWorkspaceName.value_or(QString()), inputs.lastMirrorSyncDescription, inputs.syncState,
            inputs.syncErrorDetail};
}

} // namespace

RightInspectorPanel::RightInspectorPanel(QWidget* parent)
    : RightInspectorPanel(TemplateColors{}, parent)
{
}

RightInspectorPanel::RightInspectorPanel(const TemplateColors& colors, QWidget* parent)
    : QScrollArea(parent)
{
    // Stored before the sections are built, as they read their colours from m_inputs.
    m_inputs.colors = colors;
    setObjectName(QStringLiteral("rightInspector"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_documentRefresh = new QTimer(this);
    m_documentRefresh->setSingleShot(true);
    // The document's parts are redrawn once its text has rested a moment: reading the
    // whole text and counting its words after every keystroke would slow typing down.
    m_documentRefresh->setInterval(documentRestMilliseconds);
    connect(m_documentRefresh, &QTimer::timeout, this, &RightInspectorPanel::refreshDocumentAway);
    m_documentJob = new DocumentTextJob(this);
    m_content = new QWidget(this);
    m_content->setAutoFillBackground(true);
    m_stack = new QVBoxLayout(m_content);
    m_stack->setContentsMargins(12, 12, 12, 12);
    m_stack->setSpacing(18);
    setWidget(m_content);
    buildPermanentSections();
    relayout();
    // The texts are looked up as the sections are built: a new language builds them anew.
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &RightInspectorPanel::rebuildAll);
}

// The permanent sections come first because refreshDocumentNow writes into them. That call
// rebuilds the skill only when it differs, so the last line forces it, for new colours or texts;
// its relayout also places the sections made before it.
void RightInspectorPanel::rebuildAll()
{
    buildPermanentSections();
    refreshDocumentNow();
    rebuildTemplate();
    rebuildPlatform();
    rebuildWorkflowParts();
    rebuildSkill(m_shownSkill);
}

void RightInspectorPanel::rebuildAllButPermanentSections()
{
    // The miniature built with the panel shows the text already, and the author read from
    // it stands: the metadata takes the settings' author (and the title, file and date),
    // the skill the binding of now.
    if (textShown()) {
        m_metadata->update(*m_document, m_inputs.settingsAuthor, m_frontmatterAuthor);
        m_shownSkill = skillFor(*m_document);
    } else {
        refreshDocumentNow();
    }
    rebuildTemplate();
    rebuildPlatform();
    rebuildWorkflowParts();
    rebuildSkill(m_shownSkill);
}

// The document is shared and may outlive the panel, while the timer it signals is a child that
// goes only in the base class's destructor.
RightInspectorPanel::~RightInspectorPanel()
{
    disconnect(m_documentConnection);
}

// Takes the pointer by reference and clears it, so the member never points to a dying widget and
// relayout leaves it out. The old widget exists until control returns to the event loop; a
// replacement made at once thus has another address, and relayout sees that the sections differ.
template <typename T>
void RightInspectorPanel::retire(T*& widget)
{
    if (!widget)
        return;
    // Later: the section may hold the control whose click led here.
    m_stack->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
    widget = nullptr;
}

void RightInspectorPanel::buildPermanentSections()
{
    const TemplateColors& colors = m_inputs.colors;
    retire(m_thumbnail);
    retire(m_metadata);
    // Before the new sections: they take the background with their parent's palette
    // instead of each being told of it.
    applyBackground();
    m_thumbnail = new ThumbnailSection(colors, m_content);
    m_metadata = new MetadataSection(colors, m_content);
    // The vault section is made anew only once it was made.
    if (m_workspace) {
        retire(m_workspace);
        buildWorkspaceInspector();
    }
}

// The callbacks look into actions when they fire, not when they are set, so actions may be
// assigned or changed after the view is built. An unset action makes the control do nothing.
void RightInspectorPanel::buildWorkspaceInspector()
{
    m_workspace = new WorkspaceInspectorView(m_inputs.colors, m_content);
    m_workspace->hide();
    m_workspace->onOpenBacklink = [this](const BacklinkItem& item) {
        if (actions.onOpenBacklink)
            actions.onOpenBacklink(item);
    };
    m_workspace->onUpdateProperty = [this](const DocumentProperty& property) {
        if (actions.onUpdateProperty)
            actions.onUpdateProperty(property);
    };
    m_workspace->onUndo = [this] {
        if (actions.onUndo)
            actions.onUndo();
    };
    m_workspace->onRedo = [this] {
        if (actions.onRedo)
            actions.onRedo();
    };
    m_workspace->onRemoveProperty = [this](const QString& key) {
        if (actions.onRemoveProperty)
            actions.onRemoveProperty(key);
    };
    // The properties without a row are read in the text: the editor goes to the front
    // matter, which opens the note.
    m_workspace->onShowPropertiesInText = [this] {
        if (m_document && actions.onJumpToWorkflowLine)
            actions.onJumpToWorkflowLine(m_document, 1);
    };
    // setInputs passes these on only to a view that exists, so one made later fetches the current
    // values here.
    m_workspace->setProperties(m_inputs.properties);
    m_workspace->setBacklinks(m_inputs.backlinks);
}

// The first call builds the view, whoever makes it; relayout makes it only when there is a vault
// context.
WorkspaceInspectorView* RightInspectorPanel::workspaceInspector() const
{
    if (!m_workspace)
        const_cast<RightInspectorPanel*>(this)->buildWorkspaceInspector();
    return m_workspace;
}

// Lays the window text colour at 4 percent over the theme's background, channel by channel: a
// white base (1.0) under black text (0.0) gives 0.96, a black base under white text 0.04.
void RightInspectorPanel::applyBackground()
{
    const QColor base = InspectorStyle::color(m_inputs.colors.background);
    const QColor overlay = QApplication::palette().color(QPalette::WindowText);
    const double a = 0.04;
    QColor blended =
        QColor::fromRgbF(base.redF() * (1 - a) + overlay.redF() * a, base.greenF() * (1 - a) + overlay.greenF() * a,
                         base.blueF() * (1 - a) + overlay.blueF() * a, 1.0);
    // Before the first setInputs the theme is not known yet, so the application's own window
    // colour stands in.
    if (!m_hasInputs)
        blended = QApplication::palette().color(QPalette::Window);
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Window, blended);
    m_content->setPalette(palette);
}

void RightInspectorPanel::setDocument(std::shared_ptr<MarkdownDocument> document)
{
    // Setting the same document again leaves a waiting timer or a running job undisturbed.
    if (document == m_document)
        return;
    // The old document's signals and job are ended before m_document changes, so that nothing of
    // it arrives under the new one.
    disconnect(m_documentConnection);
    disconnect(m_analysedConnection);
    m_documentJob->cancel();
    m_document = std::move(document);
    // m_textOf is only a bare address. A new document could be created where a freed one lay, with
    // an equal revision, and would then pass for already shown.
    m_textOf = nullptr;
    // A property half typed for one note is not added to the next.
    if (m_workspace)
        m_workspace->clearDraft();
    if (m_document) {
        // Each change restarts the single-shot timer, so the refresh waits until no change has
        // come for a whole interval.
        m_documentConnection =
            connect(m_document.get(), &MarkdownDocument::changed, m_documentRefresh, qOverload<>(&QTimer::start));
        m_analysedConnection = connect(&DocumentAnalyzer::of(*m_document), &DocumentAnalyzer::analysed, this, [this] {
            // If the thumbnail's text is out of date, the figures wait: the job that brings the
            // text calls showDocumentFigures itself.
            if (textShown())
                showDocumentFigures();
        });
    }
    // A long text is worked through away from the main thread, as after an edit.
    // Meanwhile the section names the document it now shows, and nothing that its text
    // decides is left over from the one before.
    if (m_document && m_document->contentLength() >= workAwayFromLength) {
        m_metadata->showWhileTextIsRead(*m_document);
        if (m_shownSkill)
            rebuildSkill(std::nullopt);
        refreshDocumentAway();
    } else {
        refreshDocumentNow();
    }
}

// Does all the reading within the call. The timer and the job are stopped first, as a result still
// under way would otherwise replace this one or repeat the work.
void RightInspectorPanel::refreshDocumentNow()
{
    m_documentRefresh->stop();
    m_documentJob->cancel();
    if (m_document) {
        const QString& text = m_document->content();
        m_thumbnail->setContent(text);
        m_frontmatterAuthor = FrontmatterValueReader::value(text, u"author");
        m_textOf = m_document.get();
        m_textRevision = m_document->contentRevision();
        m_metadata->update(*m_document, m_inputs.settingsAuthor, m_frontmatterAuthor);
    } else {
        m_textOf = nullptr;
        m_thumbnail->setContent(QString());
    }
    const std::optional<AISkill> skill = m_document ? skillFor(*m_document) : std::nullopt;
    // An equal skill keeps its section, and the column is not laid out again, unless that section
    // does not exist yet.
    if (skill != m_shownSkill || (skill && !m_skill))
        rebuildSkill(skill);
}

// Needs both the same document and the same revision: with 7 recorded and 8 current the text
// counts as not shown. m_textOf is compared but not dereferenced.
bool RightInspectorPanel::textShown() const
{
    return m_document && m_textOf == m_document.get() && m_textRevision == m_document->contentRevision();
}

void RightInspectorPanel::refreshDocumentAway()
{
    m_documentRefresh->stop();
    if (!m_document) {
        refreshDocumentNow();
        return;
    }
    // The title, file and date may have changed without the text.
    if (textShown()) {
        showDocumentFigures();
        return;
    }
    // Noted before the job starts and recorded with its result. Reading it again on applying could
    // credit an older text with a newer revision, and textShown would then hold back the needed
    // refresh.
    const quint64 revision = m_document->contentRevision();
    // This part works on its text argument alone and touches no widget or member, as it is run
    // away from the main thread. All writing to the panel is left to the function it returns.
    m_documentJob->run(m_document.get(), [this, revision](const QString& text) -> DocumentTextJob::Apply {
        const bool blank = ThumbnailLines::isBlank(text);
        QList<ThumbnailLine> lines = blank ? QList<ThumbnailLine>() : ThumbnailLines::build(text);
        std::optional<QString> author = FrontmatterValueReader::value(text, u"author");
        return [this, revision, blank, lines = std::move(lines), author = std::move(author)] {
            m_thumbnail->setLines(blank, lines);
            m_frontmatterAuthor = author;
            m_textOf = m_document.get();
            m_textRevision = revision;
            showDocumentFigures();
        };
    });
}

// A refresh passes through up to three stages, the resting timer, the text job and the analysis,
// and counts as under way in each of them.
bool RightInspectorPanel::isRefreshingDocument() const
{
    return m_documentRefresh->isActive() || m_documentJob->isBusy()
        || (m_document && DocumentAnalyzer::of(*m_document).isBusy());
}

// May run twice for one refresh: the first call finds the analysis out of date, asks for it and
// returns; the analysed signal then calls again, and the figures are shown.
void RightInspectorPanel::showDocumentFigures()
{
    if (!m_document)
        return;
    DocumentAnalyzer& analyzer = DocumentAnalyzer::of(*m_document);
    if (!analyzer.isCurrent()) {
        analyzer.request(); // analysed() comes back here
        return;
    }
    m_metadata->update(*m_document, m_inputs.settingsAuthor, m_frontmatterAuthor);
    const std::optional<AISkill> skill = skillFor(*m_document);
    if (skill != m_shownSkill || (skill && !m_skill))
        rebuildSkill(skill);
}

std::optional<AISkill> RightInspectorPanel::skillFor(MarkdownDocument& document)
{
    document.refreshTemplateMetadataIfNeeded();
    // The document's own metadata wins whenever it is present. If it has no templateID the answer
    // is no skill, even where a detected template has one.
    const auto& binding =
        document.templateMetadata() ? document.templateMetadata() : document.cachedDetectedTemplateMetadata();
    if (!binding || !binding->templateID)
        return std::nullopt;
    return AISkill::forTemplate(*binding->templateID);
}

void RightInspectorPanel::setInputs(const InspectorPanelInputs& inputs)
{
    // A copy, because m_inputs is overwritten next and the comparisons below need the former
    // values.
    const InspectorPanelInputs old = m_inputs;
    const bool first = !m_hasInputs;
    m_inputs = inputs;
    m_hasInputs = true;
    // The first inputs need the full rebuild only if their colours differ from those the panel was
    // built with.
    if (first && old.colors == inputs.colors) {
        // The permanent sections were built in these colours with the panel; the
        // background, laid before the panel had inputs, becomes the theme's now.
        applyBackground();
        if (m_workspace) {
            m_workspace->setProperties(inputs.properties);
            m_workspace->setBacklinks(inputs.backlinks);
        }
        rebuildAllButPermanentSections();
        return;
    }
    // Sections take their colours when they are made, so a change of colours means building all of
    // them anew. A vault view that exists is rebuilt as well and fetches the new properties and
    // backlinks itself.
    if (first || !(old.colors == inputs.colors)) {
        rebuildAll();
        return;
    }
    if (m_workspace) {
        m_workspace->setProperties(inputs.properties);
        m_workspace->setBacklinks(inputs.backlinks);
    }
    if (old.settingsAuthor != inputs.settingsAuthor && m_document) {
        // With the text shown, the new author needs no further reading. Otherwise the refresh
        // picks it up from m_inputs, which is already replaced.
        if (textShown())
            m_metadata->update(*m_document, inputs.settingsAuthor, m_frontmatterAuthor);
        else
            refreshDocumentAway();
    }
    if (old.templateSnapshot != inputs.templateSnapshot)
        rebuildTemplate();
    if (old.activeMirrorWorkspaceName != inputs.activeMirrorWorkspaceName
        || !(platformState(old) == platformState(inputs)))
        rebuildPlatform();
    if (old.workflowTitle != inputs.workflowTitle || !sameItems(old.workflowItems, inputs.workflowItems)
        || !sameGroups(old.markerGroups, inputs.markerGroups) || old.metaEndBlockFields != inputs.metaEndBlockFields)
        rebuildWorkflowParts();
    // Needed even if nothing was rebuilt, since hasVaultContext is compared nowhere above and may
    // have changed. Unchanged sections make it return early.
    relayout();
}

// Without a snapshot m_template stays null, which relayout skips. The caller has to see to the
// relayout.
void RightInspectorPanel::rebuildTemplate()
{
    retire(m_template);
    if (m_inputs.templateSnapshot)
        m_template = new TemplateSidebarView(*m_inputs.templateSnapshot, m_inputs.colors, m_content);
}

void RightInspectorPanel::rebuildPlatform()
{
    retire(m_platform);
    // No name at all means no section; an empty name still gets one.
    if (!m_inputs.activeMirrorWorkspaceName)
        return;
    m_platform = new PlatformWorkspaceSection(platformState(m_inputs), m_inputs.colors, m_content);
    m_platform->onSyncNow = [this] {
        if (actions.onSyncNow)
            actions.onSyncNow();
    };
    m_platform->onUnbindWorkspace = [this] {
        if (actions.onUnbindWorkspace)
            actions.onUnbindWorkspace();
    };
}

void RightInspectorPanel::rebuildWorkflowParts()
{
    // The reference lets retire clear the list's own entries; the list is then emptied so that no
    // null pointers stay in it.
    for (MarkerSection*& section : m_markers)
        retire(section);
    m_markers.clear();
    retire(m_workflow);
    retire(m_metaBlock);
    for (const MarkerGroup& group : m_inputs.markerGroups) {
        auto* section = new MarkerSection(group, m_inputs.colors, m_content);
        section->onItemClick = [this](MarkerKind kind, const WorkflowItem& item) { markerItemClicked(kind, item); };
        m_markers.append(section);
    }
    // Marker groups take precedence: with even one of them the workflow section is left out, title
    // or not.
    if (m_inputs.markerGroups.isEmpty() && m_inputs.workflowTitle) {
        m_workflow = new WorkflowSection(*m_inputs.workflowTitle, m_inputs.workflowItems, m_inputs.colors, m_content);
        m_workflow->onJumpToLine = [this](int line) {
            if (actions.onJumpToWorkflowLine)
                actions.onJumpToWorkflowLine(m_document, line);
        };
    }
    if (!m_inputs.metaEndBlockFields.isEmpty()) {
        m_metaBlock = new MetaBlockSection(m_inputs.metaEndBlockFields, m_inputs.colors, m_content);
        // The fields without a row are read in the text: the editor goes to the block.
        m_metaBlock->onShowInText = [this] {
            if (!m_document || !actions.onJumpToWorkflowLine)
                return;
            // The block is looked for at the click, because the text may have moved since the
            // section was built. If there is none, offset 0 leads to the start of the text.
            const QString& text = m_document->content();
            const std::optional<qsizetype> opening = MetaEndBlockReplacer::firstOpening(text);
            actions.onJumpToWorkflowLine(m_document, InspectorRowLimit::lineAt(text, opening.value_or(0)));
        };
    }
}

// Records the skill even when it is none, so that later comparisons with m_shownSkill hold. The
// closing relayout also serves rebuildAll and rebuildAllButPermanentSections, which call this
// last.
void RightInspectorPanel::rebuildSkill(const std::optional<AISkill>& skill)
{
    m_shownSkill = skill;
    retire(m_skill);
    if (skill) {
        m_skill = new AISkillSection(*skill, m_inputs.colors, m_content);
        m_skill->onRun = [this](const QString& slug) {
            if (actions.onRunAISkill)
                actions.onRunAISkill(m_document, slug);
        };
    }
    relayout();
}

void RightInspectorPanel::markerItemClicked(MarkerKind kind, const WorkflowItem& item)
{
    const std::optional<int> line = item.lineNumber();
    // What a click does depends on the marker's kind. Toggling and jumping need a line and do
    // nothing for an item without one; renaming goes by the label, and the other two need the
    // document alone.
    switch (MarkerClickActions::forKind(kind)) {
    case MarkerClickAction::bulkRename:
        if (actions.onBulkRename)
            actions.onBulkRename(m_document, kind, item.label());
        return;
    case MarkerClickAction::toggleTask:
        if (line && actions.onToggleMarker)
            actions.onToggleMarker(m_document, kind, *line);
        return;
    case MarkerClickAction::openPricingBuilder:
        if (actions.onOpenPricingBuilder)
            actions.onOpenPricingBuilder(m_document);
        return;
    case MarkerClickAction::scaleIngredients:
        if (actions.onScaleIngredients)
            actions.onScaleIngredients(m_document);
        return;
    case MarkerClickAction::jumpToLine:
        if (line && actions.onJumpToWorkflowLine)
            actions.onJumpToWorkflowLine(m_document, *line);
        return;
    }
}

void RightInspectorPanel::relayout()
{
    // The sections in the order shown. When they are the ones already laid out, the
    // layout stays as it is: taking it apart and making new dividers repaints the whole
    // column, and the inputs change after every pause in typing.
    QList<QWidget*> sections{m_thumbnail, m_metadata, m_template};
    if (m_inputs.hasVaultContext)
        sections.append(workspaceInspector());
    sections.append(m_platform);
    for (MarkerSection* section : std::as_const(m_markers))
        sections.append(section);
    sections << m_workflow << m_metaBlock << m_skill;
    sections.removeAll(nullptr);
    if (sections == m_laidOut && m_stack->count() > 0)
        return;
    m_laidOut = sections;

    // Deleting a layout item leaves its widget alive, so the sections can be added again. The
    // dividers belong to the old arrangement and are deleted themselves.
    while (QLayoutItem* item = m_stack->takeAt(0))
        delete item;
    for (QWidget* divider : std::as_const(m_dividers))
        delete divider;
    m_dividers.clear();
    const auto add = [this](QWidget* widget, bool withDivider) {
        if (!widget)
            return;
        if (withDivider) {
            QWidget* divider = InspectorStyle::divider(m_content);
            m_dividers.append(divider);
            m_stack->addWidget(divider);
            divider->show();
        }
        m_stack->addWidget(widget);
        widget->show();
    };
    add(m_thumbnail, false);
    add(m_metadata, true);
    add(m_template, true);
    if (m_inputs.hasVaultContext)
        add(workspaceInspector(), true);
    else if (m_workspace)
        m_workspace->hide();
    add(m_platform, true);
    for (MarkerSection* section : std::as_const(m_markers))
        add(section, true);
    add(m_workflow, true);
    add(m_metaBlock, true);
    add(m_skill, true);
    // The sections keep to the top.
    m_stack->addStretch(1);
}

QSize RightInspectorPanel::sizeHint() const
{
    // The width comes from the settings and is rounded to whole pixels, 280.6 to 281; the height
    // is the scroll area's own.
    return {qRound(AppSettings::shared().inspectorSidebarWidth()), QScrollArea::sizeHint().height()};
}

QStringList RightInspectorPanel::shownChildren() const
{
    QStringList names;
    // The closing stretch has no widget and is passed over. isHidden asks whether the widget
    // itself was hidden, so the answer is right even while the panel is not on screen.
    for (int index = 0; index < m_stack->count(); ++index)
        if (QWidget* widget = m_stack->itemAt(index)->widget(); widget && !widget->isHidden())
            names << widget->objectName();
    return names;
}
