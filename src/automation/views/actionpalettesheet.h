#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "automation/actionavailability.h"
#include "automation/actioncontext.h"
#include "automation/actiongroup.h"
#include "automation/actionresult.h"
#include "automation/scriptaction.h"
#include "workspace/listsheetselection.h"

class ActionParamSheet;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class SkillRunner;
class WorkspaceViewModel;

// The action palette of one window: the built-in actions in their five sections and
// the installed skills in a sixth, filtered by the search field. A row that cannot run
// is greyed with the reason; an action with parameters asks for them in a form first.
// Runs go through ActionRunner on the palette's own window, and each outcome shows in
// a banner until "OK" or the next result. The state the rows are tested against is
// taken once, when the palette is made.
//
// From the keyboard (ListSheetSelection, over the rows that can run): one runnable row
// is selected (framed), at first and after each change of the search the first one.
// Tab in the search field takes the focus to the selected row; the row with the focus is
// the selected one, and the focus goes along when Down or Up move the selection from it.
class ActionPaletteSheet : public QWidget, private ListSheetSelection {
    Q_OBJECT
public:
    // window: the window the palette belongs to (null when there is none).
    ActionPaletteSheet(WorkspaceViewModel* window, SkillRunner& skills, QWidget* parent = nullptr);
    ~ActionPaletteSheet() override;

    const ActionContext& context() const { return m_context; }

    QString searchText() const;
    void setSearchText(const QString& text);
    // The rows of a section as the search leaves them.
    QList<ScriptAction> visible(ActionGroup group) const;
    // The sections shown: those with rows, in palette order.
    QList<ActionGroup> shownSections() const;
    ActionAvailability availability(const ScriptAction& action) const;
    // The button of the action's row; null while no such row is shown.
    QAbstractButton* rowButton(const QString& actionId) const;

    bool isRunning() const { return m_isRunning; }
    const std::optional<ActionResult>& resultBanner() const { return m_resultBanner; }
    const std::optional<ScriptAction>& pendingAction() const { return m_pendingAction; }
    // The open parameter form; null when none is open.
    ActionParamSheet* paramSheet() const;

    // What pressing the action's row does: nothing for a row that cannot run or while
    // an action runs; the parameter form for an action with parameters; else the run.
    void press(const ScriptAction& action);
    // The banner's "OK".
    void clearResult();

signals:
    // "Schließen" or Escape.
    void dismissRequested();
    // A run ended and its result is in the banner.
    void resultShown(const ActionResult& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* header();
    QWidget* banner();
    QWidget* sectionsView();
    QWidget* row(const ScriptAction& action, QWidget* parent);
    void rebuildSections();
    // Words the texts again in the interface language.
    void retranslate();
    void refreshBanner();
    void refreshRows();
    // The ids of the rows that can run now, in the order shown.
    QStringList runnableRows() const;
    // The id of the row whose button is the object; none for any other object.
    std::optional<QString> rowOf(const QObject* object) const;
    // reveal: the row is scrolled into view (a new list starts at its top).
    void select(const std::optional<QString>& actionId, bool reveal = true);
    void styleRow(const QString& actionId);
    int selectableRowCount() const override;
    int selectedRow() const override;
    void selectRow(int row) override;
    void chooseRow(int row) override;
    void presentParamSheet(const ScriptAction& action);
    void startRun(const ScriptAction& action, const QHash<QString, QString>& params);
    void setRunning(bool running);
    QList<ScriptAction> skillActions() const;

    QPointer<WorkspaceViewModel> m_window;
    SkillRunner& m_skills;
    ActionContext m_context;

    QHash<QString, QString> m_paramValues;
    std::optional<ScriptAction> m_pendingAction;
    std::optional<ActionResult> m_resultBanner;
    bool m_isRunning = false;

    QLabel* m_title = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_bannerOK = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerSymbol = nullptr;
    QLabel* m_bannerMessage = nullptr;
    QLabel* m_bannerDetail = nullptr;
    QScrollArea* m_scroll = nullptr;
    QHash<QString, QAbstractButton*> m_rows;
    QHash<QString, ScriptAction> m_rowActions;
    QStringList m_rowOrder;
    std::optional<QString> m_selected;
    QPointer<ActionParamSheet> m_paramSheet;
};
