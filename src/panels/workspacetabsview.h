#pragma once

#include <QColor>
#include <QList>
#include <QScrollArea>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

#include "documents/workspacetab.h"

class QHBoxLayout;
class WorkspaceTabView;

// The row of a window's document tabs, in a horizontal scroll area without scroll
// bars. With the split shown the tabs of its two columns come first. The active tab is
// kept in sight: after every change of the row and of the strip's width the row scrolls
// just far enough to show it whole. The mouse wheel scrolls the row sideways, its
// vertical turns as well. Keeps no state of its own: the host hands it the tabs again
// whenever they change, and every gesture goes back through onSelect, onClose and
// onRename.
class WorkspaceTabsView : public QScrollArea {
    Q_OBJECT
public:
    struct Inputs {
        QList<WorkspaceTab> tabs;
        std::optional<QUuid> activeTabID;
        std::optional<QUuid> secondaryTabID;
        bool splitActive = false;
        QColor textColor;
        QColor backgroundColor;
        QColor accentColor;
    };

    explicit WorkspaceTabsView(QWidget* parent = nullptr);

    std::function<void(const WorkspaceTab&)> onSelect;
    std::function<void(const WorkspaceTab&)> onClose;
    std::function<void(const WorkspaceTab&)> onRename;

    // Rebuilds the row (the tabs read their documents' titles and flags now); nothing
    // happens when nothing the tabs show has changed.
    void setInputs(const Inputs& inputs);

    // The tab views in the order shown.
    const QList<WorkspaceTabView*>& tabViews() const { return m_views; }
    // The view of the active tab; null without one.
    WorkspaceTabView* activeTabView() const;
    // Scrolls the row so that the active tab shows whole (nothing when it does).
    void scrollToActiveTab();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // What the tabs show, to skip rebuilding a row that would look the same.
    static QStringList signature(const Inputs& inputs);

    QStringList m_signature;
    Inputs m_inputs;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QList<WorkspaceTabView*> m_views;
};
