#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "documents/backlinkitem.h"
#include "documents/documentproperty.h"
#include "documents/markergroup.h"
#include "documents/templatesidebarsnapshot.h"
#include "documents/workflowitem.h"
#include "platform/workspacemirrorsync.h"
#include "settings/templatecolors.h"

class MarkdownDocument;

// Everything the right inspector shows besides its document: the host builds it anew
// whenever its state changes and hands it to RightInspectorPanel::setInputs.
struct InspectorPanelInputs {
    // The template sidebar's snapshot; none without a template context.
    std::optional<TemplateSidebarSnapshot> templateSnapshot;
    // The vault note's typed properties and backlinks, shown while hasVaultContext.
    QList<DocumentProperty> properties;
    QList<BacklinkItem> backlinks;
    bool hasVaultContext = false;
    TemplateColors colors;
    // The settings' default author.
    QString settingsAuthor;
    // The cloud workspace the vault is mirrored into; the section is hidden without it.
    std::optional<QString> activeMirrorWorkspaceName;
    std::optional<QString> lastMirrorSyncDescription;
    MirrorSyncState syncState = MirrorSyncState::idle;
    std::optional<QString> syncErrorDetail;
    // What the document's template finds in the panel's document: a workflow title (a
    // localisation key) with its items, marker groups, and the meta block's fields.
    std::optional<QString> workflowTitle;
    QList<WorkflowItem> workflowItems;
    QList<MarkerGroup> markerGroups;
    QHash<QString, QString> metaEndBlockFields;
};

// What the right inspector asks of its host. The workflow, marker and skill actions
// name the document whose items were clicked (the panel's document), so that the host
// acts on that one whatever is current by then. An absent callback makes its gesture do
// nothing; the control stays.
struct InspectorPanelActions {
    using Document = std::shared_ptr<MarkdownDocument>;

    std::function<void(const BacklinkItem&)> onOpenBacklink;
    std::function<void(const DocumentProperty&)> onUpdateProperty;
    std::function<void(const QString& key)> onRemoveProperty;
    // Undo and Redo pressed in a property's field: they act on the document's history.
    std::function<void()> onUndo;
    std::function<void()> onRedo;
    std::function<void()> onSyncNow;
    std::function<void()> onUnbindWorkspace;
    std::function<void(const Document&, int line)> onJumpToWorkflowLine;
    std::function<void(const Document&, MarkerKind, const QString& label)> onBulkRename;
    std::function<void(const Document&, MarkerKind, int line)> onToggleMarker;
    std::function<void(const Document&)> onScaleIngredients;
    std::function<void(const Document&)> onOpenPricingBuilder;
    std::function<void(const Document&, const QString& slug)> onRunAISkill;
};
