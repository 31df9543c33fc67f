#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "documents/backlinkitem.h"
#include "documents/documentproperty.h"
#include "documents/markerkind.h"

class MarkdownDocument;
class SkillRunClient;
class SplitViewController;
class WorkspaceViewModel;

// What the inspector at the right of the editor area shows and what its gestures do in
// the window: the document it describes (that of the active column of the split
// editor), opening backlinks, editing and removing front-matter properties, the mirror
// workspace, jumps to workflow lines, the sheets it asks for and skill runs.
//
// A skill run sends the document shown when the skill was chosen, and its output goes
// into that same document (before its meta block), whichever tab is active when the
// platform answers; when that document's tab was closed meanwhile nothing is inserted
// and the toast says so. A failed run shows "Skill temporär nicht verfügbar" in the
// toast. Main thread only.
class InspectorColumn : public QObject {
    Q_OBJECT
public:
    static inline const QString skillUnavailableMessage = QStringLiteral("Skill temporär nicht verfügbar");

    InspectorColumn(WorkspaceViewModel& model, SplitViewController& split, std::function<void(const QString&)> toast,
                    QObject* parent = nullptr);
    ~InspectorColumn() override;

    // The document the inspector shows: the right column's while the split is shown and
    // the right column is active, else the workspace's current document.
    std::shared_ptr<MarkdownDocument> activeColumnDocument() const;
    // Announces activeColumnDocumentChanged when the document shown changed since the
    // last call (the window calls it whenever its tabs or split columns change).
    void refresh();

    void openBacklink(const BacklinkItem& item);
    // Adds or replaces the property in the current document, which is then modified.
    void updateProperty(const DocumentProperty& property);
    // Removes the key's own lines from the current document's front matter; a key the
    // front matter does not hold changes nothing.
    void removeProperty(const QString& key);
    // Mirrors the vault into its bound workspace, unless a run is under way.
    void syncNow();
    void unbindWorkspace();
    // Moves the editor's caret to the line (lines from 1; 0 or less does nothing).
    void jumpToWorkflowLine(int line);
    void bulkRename(MarkerKind kind, const QString& oldLabel);
    void scaleIngredients();
    void openPricingBuilder();

    // Runs the platform skill with this slug on the shown document.
    void runSkill(const QString& slug);
    // The skill runs go here (the platform client by default). Not owned; null restores
    // the default.
    void setSkillRunClient(SkillRunClient* client);

signals:
    void activeColumnDocumentChanged();
    // The sheets the inspector asks the window for.
    void bulkRenameRequested(MarkerKind kind, const QString& oldLabel);
    void scaleSheetRequested();
    void pricingTierSheetRequested();

private:
    std::shared_ptr<MarkdownDocument> openDocument(const QUuid& id) const;
    void documentEdited();

    WorkspaceViewModel& m_model;
    SplitViewController& m_split;
    std::function<void(const QString&)> m_toast;
    std::unique_ptr<SkillRunClient> m_defaultClient;
    SkillRunClient* m_client = nullptr;
    std::weak_ptr<MarkdownDocument> m_shown;
};
