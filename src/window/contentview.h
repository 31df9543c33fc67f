#pragma once

#include <QWidget>
#include <optional>

#include "windowidentity.h"

class QLabel;
class AppHeader;
class WindowIdentityProbe;

// The root of every main window: the theme's background under everything, the app
// header in the title-bar strip, and the editor workspace below it.
class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumContentWidth = 640;
    static constexpr int minimumContentHeight = 400;

    explicit ContentView(QWidget* parent = nullptr);

    // The hosting window's identity; none until one event-loop turn after the view
    // entered a shown window, and none again once the window is hidden.
    std::optional<WindowID> hostWindowID() const { return m_hostWindowID; }

    AppHeader* header() const { return m_header; }
    QWidget* editorShell() const { return m_editorShell; }

    // Re-reads the theme colours.
    void applyTheme();

signals:
    void hostWindowIDChanged();

private:
    AppHeader* m_header = nullptr;
    QWidget* m_editorShell = nullptr;
    WindowIdentityProbe* m_probe = nullptr;
    std::optional<WindowID> m_hostWindowID;
};
