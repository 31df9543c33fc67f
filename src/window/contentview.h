#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

#include "windowidentity.h"

class QLabel;
class AppHeader;
class TextEditView;
class WindowIdentityProbe;
class WorkspaceViewModel;

// The root of every main window: the theme's background under everything, the app
// header in the title-bar strip, and the editor workspace below it. Each window has
// its own workspace view model; until the full window layout arrives the workspace
// shows one editor bound to the active tab's document, saved with Ctrl+S.
class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumContentWidth = 640;
    static constexpr int minimumContentHeight = 400;

    explicit ContentView(QWidget* parent = nullptr);
    ~ContentView() override;

    // The hosting window's identity; none until one event-loop turn after the view
    // entered a shown window, and none again once the window is hidden.
    std::optional<WindowID> hostWindowID() const { return m_hostWindowID; }

    AppHeader* header() const { return m_header; }
    QWidget* editorShell() const { return m_editorShell; }

    WorkspaceViewModel* viewModel() const { return m_viewModel.get(); }
    TextEditView* editor() const { return m_editor; }

    // Re-reads the theme colours. Runs by itself whenever a setting the colours are
    // resolved from changes, and on the settings' general announcement.
    void applyTheme();

    // Save: to the document's own file, through the save panel when it has none; an
    // external change of the file on disk is then put to the user.
    void saveDocument();
    // Asks what to do when the last save found the file changed on disk: load the
    // disk's version, cancel, or overwrite. Nothing when there is no conflict.
    void presentExternalChangeAlertIfNeeded();

signals:
    void hostWindowIDChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void bindEditorToDocument();
    // Every non-empty message the workspace publishes is put to the user: at once while
    // the window is visible, else after the window is next shown, each one once and in
    // the order published (files named at launch are read before the window shows).
    void showErrorIfAny();
    void showPendingErrors();

    std::unique_ptr<WorkspaceViewModel> m_viewModel;
    TextEditView* m_editor = nullptr;
    AppHeader* m_header = nullptr;
    QWidget* m_editorShell = nullptr;
    WindowIdentityProbe* m_probe = nullptr;
    std::optional<WindowID> m_hostWindowID;
    QStringList m_pendingErrors;
};
