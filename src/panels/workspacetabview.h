#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "documents/workspacetab.h"
#include "scriptfallbacklabel.h"

class QToolButton;
class StatusDot;

// One tab of the tab strip: the document's title (italic while the tab is a preview:
// not pinned and not modified; dimmed unless the tab is highlighted), a dot while the
// document has unsaved changes, and a close mark; over a vertical gradient with rounded
// top corners, and an underline that shows which column of a split the tab is in. A
// click selects, a double click asks to rename (its first click has selected already),
// the close mark asks to close.
class WorkspaceTabView : public QWidget {
    Q_OBJECT
public:
    struct Look {
        bool active = false;
        bool secondary = false;
        bool splitActive = false;
        QColor textColor;
        QColor backgroundColor;
        QColor accentColor;
    };

    WorkspaceTabView(const WorkspaceTab& tab, const Look& look, QWidget* parent = nullptr);

    std::function<void()> onSelect;
    std::function<void()> onClose;
    std::function<void()> onRename;

    const WorkspaceTab& tab() const { return m_tab; }
    bool isHighlighted() const { return m_look.active || m_look.secondary; }
    bool hasPreviewLook() const { return m_preview; }
    ScriptFallbackLabel* titleLabel() const { return m_title; }
    QToolButton* closeButton() const { return m_close; }
    bool showsModifiedDot() const { return m_dot != nullptr; }
    // Makes the tab at most `width` pixels wide where its title allows: a longer title is
    // elided (its extension kept, the whole title in the tip); a shorter one shows whole.
    void fitInto(int width);
    // The underline's colour as drawn (transparent when none shows).
    QColor underlineColor() const;
    // The two colours of the background gradient, top and bottom.
    std::pair<QColor, QColor> backgroundGradient() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    static constexpr double underlineHeight = 1.5;
    // The title shown for a name: the name, or, while the tab waits for its file, a
    // sentence that says it opens.
    QString titleText(const QString& name) const;

    WorkspaceTab m_tab;
    Look m_look;
    bool m_preview = false;
    bool m_pressed = false;
    QString m_fullTitle;
    // What the tab takes besides its title: paddings, the dot, the close mark.
    int m_chromeWidth = -1;
    ScriptFallbackLabel* m_title = nullptr;
    StatusDot* m_dot = nullptr;
    QToolButton* m_close = nullptr;
};
