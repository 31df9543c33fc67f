#pragma once

#include <QString>
#include <QWidget>

class QToolButton;
struct CommandNotification;
struct TemplateColors;

// A button of the window's title strip that shows or hides a side panel: the sidebar
// button at the leading edge, the inspector button at the trailing edge. A click posts
// the panel's toggle command for the key window; the button follows the visibility the
// window then announces for itself ("sidebarVisibilityChanged" or
// "inspectorVisibilityChanged" with the window as object and "visible"), and ignores
// the announcements of other windows. A plain 44 by 28 container with the 28 by 28
// button at x 8.
class TitlebarToggleButton : public QWidget {
    Q_OBJECT
public:
    enum class Panel { sidebar, inspector };

    explicit TitlebarToggleButton(Panel panel, QWidget* parent = nullptr);

    Panel panel() const { return m_panel; }
    bool panelVisible() const { return m_visible; }
    // The symbol for the current state ("sidebar.left" / "sidebar.leading" for the
    // sidebar, "sidebar.right" / "sidebar.trailing" for the inspector).
    QString symbol() const;
    QToolButton* button() const { return m_button; }

    // Tints the button with the theme's toolbar text colour at 75 %.
    void applyTheme(const TemplateColors& colors);
    void retranslate();

private:
    void visibilityChanged(const CommandNotification& notification);
    void updateImage();

    Panel m_panel;
    bool m_visible = true;
    QToolButton* m_button = nullptr;
    // The symbol whose drawing the button shows.
    QString m_shownSymbol;
};
