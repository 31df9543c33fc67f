#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class MarkdownDocument;
class SkillRunClient;
class SplitViewController;
class WorkspaceViewModel;

// The inspector column of the editor area: which document the inspector describes (that
// of the active column of the split editor) and the skill runs started from it. The
// panel's other gestures are carried out by InspectorWiring.
//
// A skill run sends the document shown when the skill was chosen, and its output goes
// into that same document (before its meta block), whichever tab is active when the
// platform answers; when that document's tab was closed meanwhile nothing is inserted
// and the toast says so. A failed run shows "Skill temporär nicht verfügbar" in the
// toast. Main thread only.
class InspectorColumn : public QObject {
    Q_OBJECT
public:
    static inline const QString skillUnavailableKey = QStringLiteral("inspector.skill.unavailable");

    InspectorColumn(WorkspaceViewModel& model, SplitViewController& split, std::function<void(const QString&)> toast,
                    QObject* parent = nullptr);
    ~InspectorColumn() override;

    // The document the inspector shows: the right column's while the split is shown and
    // the right column is active, else the workspace's current document.
    std::shared_ptr<MarkdownDocument> activeColumnDocument() const;
    // Announces activeColumnDocumentChanged when the document shown changed since the
    // last call (the window calls it whenever its tabs or split columns change).
    void refresh();

    // Runs the platform skill with this slug on the shown document.
    void runSkill(const QString& slug);
    // The skill runs go here (the platform client by default). Not owned; null restores
    // the default.
    void setSkillRunClient(SkillRunClient* client);

signals:
    void activeColumnDocumentChanged();

private:
    std::shared_ptr<MarkdownDocument> openDocument(const QUuid& id) const;

    WorkspaceViewModel& m_model;
    SplitViewController& m_split;
    std::function<void(const QString&)> m_toast;
    std::unique_ptr<SkillRunClient> m_defaultClient;
    SkillRunClient* m_client = nullptr;
    std::weak_ptr<MarkdownDocument> m_shown;
};
