#pragma once

#include <QObject>
#include <QPointer>

class ContentView;

// Keeps a narrow window usable: the side panels give way before the editor and the
// toolbar do. The sidebar and the inspector keep the widths the user chose while there
// is room; when the window is too narrow they shrink toward their minimums, and when even
// that leaves the editor column under editorMinimumWidth, or the main column too narrow
// for every toolbar control, the sidebar and then the inspector fold away. Nothing here
// writes a setting: the chosen widths and the visibility flags stay as they are, and the
// panels come back as soon as the window grows again. Main thread only.
class SidePanelFit : public QObject {
    Q_OBJECT
public:
    static constexpr int editorMinimumWidth = 320;

    struct Panel {
        bool shown = false;
        int width = 0; // the chosen width
        int minimum = 0;
    };
    struct Fit {
        int sidebarWidth = 0; // 0: folded away (or not asked for)
        int inspectorWidth = 0;
        bool operator==(const Fit&) const = default;
    };
    // The panel widths for a shell of this width, given what the user asked for and the
    // width the main column needs to hold the toolbar's controls.
    static Fit fit(int shellWidth, Panel sidebar, Panel inspector, int toolbarWidth);

    // Watches the view's editor shell for width changes and the settings for the chosen
    // widths (another window's drag changes them for this one as well).
    explicit SidePanelFit(ContentView& view);

    // A chosen width changed (a drag under way or ended): the panels follow.
    void refit() { emit fitChanged(); }

    // The fit for the shell's width and the panels the window shows.
    Fit current() const;
    // A panel's width while it is shown (0: no room for it), also while it slides out.
    int sidebarWidth() const;
    int inspectorWidth() const;

signals:
    // The shell's width or a chosen width changed: the panels are laid out again.
    void fitChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Fit fitWith(bool sidebarShown, bool inspectorShown) const;

    ContentView& m_view;
};
