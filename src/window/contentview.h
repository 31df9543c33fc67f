#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

#include "windowidentity.h"

class QLabel;
class AppHeader;
class Asker;
class WindowCommandReceiver;
class WorkspaceTab;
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
    // Save As: always through the save panel.
    void saveDocumentAs();
    // Asks what to do when the last save found the file changed on disk: load the
    // disk's version, cancel, or overwrite. Nothing when there is no conflict.
    void presentExternalChangeAlertIfNeeded();

    // The unsaved-changes guard of a tab: true at once for a tab that is not modified;
    // for a modified one asks Save, Cancel or Discard. Save gives true only when the
    // tab is clean afterwards, Cancel false, Discard true (the tab stays modified).
    bool confirmCloseIfDirty(const WorkspaceTab& tab);
    // The guard of the whole window: asks about each modified tab in turn; false as
    // soon as one answer keeps the window open.
    bool confirmCloseWindow();
    // The questions go through this asker (a message box by default). Not owned; null
    // restores the default.
    void setAsker(Asker* asker);

    // Shows the transient autocomplete toast with a message over the bottom of the
    // window for 3.0 s (a later message starts the 3.0 s again).
    void showAutocompleteToast(const QString& message);
    class AutocompleteFallbackToast* autocompleteToast() const { return m_toast; }

    // The window commands this root hears (CommandRouting decides which it takes).
    WindowCommandReceiver* commandReceiver() const { return m_commands; }

    // Opens files from the system in this window's workspace, each one once even when
    // several windows hear of it.
    void openFiles(const QStringList& paths, bool deduplicate);

signals:
    void hostWindowIDChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void installCommandHandlers();
    void closeActiveTabOrWindow();
    void togglePanel(bool sidebar);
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
    WindowCommandReceiver* m_commands = nullptr;
    std::unique_ptr<Asker> m_defaultAsker;
    Asker* m_asker = nullptr;
    class AutocompleteFallbackToast* m_toast = nullptr;
    class QTimer* m_toastHide = nullptr;
    bool m_sidebarVisible = true;
    bool m_inspectorVisible = true;
};
