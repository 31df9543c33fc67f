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
class QToolButton;
class WorkspaceTabView;

// The row of a window's document tabs, in a horizontal scroll area without scroll
// bars. With the split shown the tabs of its two columns come first. The active tab is
// kept in sight: after every change of the row and of the strip's width the row scrolls
// just far enough to show it whole. When the tabs are wider than the strip, an arrow
// button at each end scrolls the row by a tab (held down, it goes on), each enabled
// while there is more on its side. The mouse wheel scrolls the row sideways, its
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
    // happens when nothing the tabs show has changed. While a mouse button is down on a
    // tab or its close mark, the row waits for its release: a row rebuilt between the
    // press and the release would lose the click (the tab pressed is gone), so that a
    // tab chosen or closed while the window updates its tabs would stay as it was.
    void setInputs(const Inputs& inputs);

    // The tab views in the order shown.
    const QList<WorkspaceTabView*>& tabViews() const { return m_views; }
    // The view of the active tab; null without one.
    WorkspaceTabView* activeTabView() const;
    // Scrolls the row so that the active tab shows whole (nothing when it does).
    void scrollToActiveTab();
    // The arrow buttons at the strip's ends, shown only while the tabs overflow it.
    QToolButton* scrollLeftButton() const { return m_scrollLeft; }
    QToolButton* scrollRightButton() const { return m_scrollRight; }
    // Scrolls the row to show the next tab hidden (wholly or in part) on that side.
    void scrollByTab(bool forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    static constexpr int scrollButtonWidth = 22;

    // What the tabs show, to skip rebuilding a row that would look the same.
    static QStringList signature(const Inputs& inputs);
    QToolButton* makeScrollButton(bool forward);
    // Shows the arrow buttons (and makes room for them) while the tabs are wider than
    // the strip, hides them otherwise. Called when the row or the strip's width changes,
    // never from the scroll bar's own signals: the room changes the scroll range.
    void updateScrollButtons();
    // Enables each arrow while the row goes on past its side.
    void enableScrollButtons();
    // The widest a tab may be before its title is elided: the strip's width beside the
    // arrows (no limit before the strip has a size of its own).
    int tabRoom() const;

    QStringList m_signature;
    Inputs m_inputs;
    // A button is down on a tab (setInputs waits); the inputs handed in meanwhile.
    bool m_pressed = false;
    std::optional<Inputs> m_waiting;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QList<WorkspaceTabView*> m_views;
    QToolButton* m_scrollLeft = nullptr;
    QToolButton* m_scrollRight = nullptr;
};
