#pragma once

#include <QObject>

class ContentView;
class DictationController;
class WindowToolbar;

// Puts the toolbar into its window's root and ties it and the status bar to the window:
// the toolbar's requests reach the window's operations and sheets; the active
// document, the tabs, the vault, the find bars and the settings reach the toolbar; the
// vault and the last mirror reach the status bar;
// dictation runs through the window's DictationController, whose refusal is shown as the
// window's toast; every edit with auto-save on schedules the document's upload.
class ToolbarBinding : public QObject {
    Q_OBJECT
public:
    explicit ToolbarBinding(ContentView& view);

    WindowToolbar* toolbar() const { return m_toolbar; }
    DictationController* dictation() const { return m_dictation; }

private:
    void refreshSplitState();

    ContentView& m_view;
    WindowToolbar* m_toolbar = nullptr;
    DictationController* m_dictation = nullptr;
};
