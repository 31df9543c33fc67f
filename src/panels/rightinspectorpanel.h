#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <memory>
#include <optional>

#include "aiskill.h"
#include "inspectorpanelinputs.h"

class AISkillSection;
class DocumentTextJob;
class MarkdownDocument;
class MarkerSection;
class MetaBlockSection;
class MetadataSection;
class PlatformWorkspaceSection;
class QTimer;
class QVBoxLayout;
class TemplateSidebarView;
class ThumbnailSection;
class WorkflowSection;
class WorkspaceInspectorView;

// The content of a window's inspector column: a read-mostly view of one document, top
// to bottom its miniature, its metadata, the template sidebar, the vault note's
// properties and backlinks, the cloud workspace of the vault, the marker groups (or
// else the workflow items) of its template, its trailing meta block and the AI skill of
// its template. Each section after the metadata comes with its own divider and is
// there only when it has something to show. The panel follows the document's changes
// by itself; everything else comes from its inputs, and every gesture goes to the
// host through its actions. Main thread only.
class RightInspectorPanel : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int documentRestMilliseconds = 250;
    // A document at least this long (UTF-16 units) is worked through away from the main
    // thread when it is set too, not only after its edits.
    static constexpr qsizetype workAwayFromLength = 100000;

    explicit RightInspectorPanel(QWidget* parent = nullptr);
    // Built in these colours from the start: a window that knows its theme's colours
    // passes them, so that its first inputs do not build the sections a second time.
    RightInspectorPanel(const TemplateColors& colors, QWidget* parent);
    ~RightInspectorPanel() override;

    InspectorPanelActions actions;

    // The document shown; the panel redraws its parts of it after its changes, once
    // they have rested documentRestMilliseconds.
    void setDocument(std::shared_ptr<MarkdownDocument> document);
    const std::shared_ptr<MarkdownDocument>& document() const { return m_document; }
    // Sections whose inputs changed are rebuilt; the others stay as they are.
    void setInputs(const InspectorPanelInputs& inputs);
    const InspectorPanelInputs& inputs() const { return m_inputs; }
    // Redraws the document's parts now instead of after the rest.
    void refreshDocumentNow();
    // What the rest does: the miniature, the author and the counts are worked out on a
    // pool thread (DocumentTextJob, DocumentAnalyzer) and shown once they are ready and
    // still describe the text; nothing is worked out again for a text already shown.
    void refreshDocumentAway();
    // Whether such work is in flight or waiting.
    bool isRefreshingDocument() const;

    // The skill offered for the document's template: by the template id of its explicit
    // template binding when it has one (none when that names no template), else of the
    // binding detected from its text.
    static std::optional<AISkill> skillFor(MarkdownDocument& document);

    // What a click on a marker row does: by the group's kind, the matching action with
    // this panel's document.
    void markerItemClicked(MarkerKind kind, const WorkflowItem& item);

    // As wide as the settings' inspector width; the window's column decides in the end.
    QSize sizeHint() const override;

    // The names of the shown children of the section stack, top to bottom ("divider"
    // for each divider): thumbnail, metadata, template, workspaceInspector,
    // platformWorkspace, marker:<kind>, workflow, metaBlock, aiSkill.
    QStringList shownChildren() const;

    ThumbnailSection* thumbnailSection() const { return m_thumbnail; }
    MetadataSection* metadataSection() const { return m_metadata; }
    TemplateSidebarView* templateSidebar() const { return m_template; }
    // The vault section, made the first time the panel shows it (or it is asked for
    // here) from the inputs of that time: a window without a vault never needs it.
    WorkspaceInspectorView* workspaceInspector() const;
    bool hasWorkspaceInspector() const { return m_workspace != nullptr; }
    PlatformWorkspaceSection* platformSection() const { return m_platform; }
    const QList<MarkerSection*>& markerSections() const { return m_markers; }
    WorkflowSection* workflowSection() const { return m_workflow; }
    MetaBlockSection* metaBlockSection() const { return m_metaBlock; }
    AISkillSection* aiSkillSection() const { return m_skill; }

private:
    void buildPermanentSections();
    void buildWorkspaceInspector();
    // Every section anew (new colours, a new language).
    void rebuildAll();
    // rebuildAll without the miniature, metadata and vault sections, for the first
    // inputs when these were built in the inputs' colours already.
    void rebuildAllButPermanentSections();
    void rebuildTemplate();
    void rebuildPlatform();
    void rebuildWorkflowParts();
    void rebuildSkill(const std::optional<AISkill>& skill);
    void relayout();
    // The metadata (with the author read from the text last worked through) and the
    // skill, once the document's cached figures describe its text.
    void showDocumentFigures();
    bool textShown() const;
    void applyBackground();
    template <typename T>
    void retire(T*& widget);

    std::shared_ptr<MarkdownDocument> m_document;
    QMetaObject::Connection m_documentConnection;
    InspectorPanelInputs m_inputs;
    bool m_hasInputs = false;
    std::optional<AISkill> m_shownSkill;
    QTimer* m_documentRefresh = nullptr;
    DocumentTextJob* m_documentJob = nullptr;
    QMetaObject::Connection m_analysedConnection;
    // The document and content revision the miniature and m_frontmatterAuthor describe.
    const MarkdownDocument* m_textOf = nullptr;
    quint64 m_textRevision = 0;
    std::optional<QString> m_frontmatterAuthor;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_stack = nullptr;
    QList<QWidget*> m_dividers;
    QList<QWidget*> m_laidOut; // the sections in the layout, in order
    ThumbnailSection* m_thumbnail = nullptr;
    MetadataSection* m_metadata = nullptr;
    TemplateSidebarView* m_template = nullptr;
    WorkspaceInspectorView* m_workspace = nullptr;
    PlatformWorkspaceSection* m_platform = nullptr;
    QList<MarkerSection*> m_markers;
    WorkflowSection* m_workflow = nullptr;
    MetaBlockSection* m_metaBlock = nullptr;
    AISkillSection* m_skill = nullptr;
};
