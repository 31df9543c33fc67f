#pragma once

#include <QVariant>
#include <functional>

class QDialog;
class QWidget;
class WorkspaceViewModel;

// The frame a window builds around a sheet it hosts for another part of the program
// (the quick switcher, the search, the palettes, the template gallery, the repository
// browser ...). The window provides the frame: a window-modal dialog with the sheet's
// title and a Close row. The part that owns a sheet registers a content factory for its
// kind, which builds the sheet's own view inside the frame from what the frame lends
// it; a kind without a factory shows a short note in its place. A view closes its sheet
// with QDialog::accept() or reject() on the frame's dialog. Main thread only.
class HostedSheetFrame {
public:
    enum class Kind {
        templateGallery,
        repository,
        quickSwitcher,
        globalSearch,
        commandPalette,
        actionPalette,
        skillBrowser,
        mirrorWorkspacePicker,
        accountStatus,
    };

    // Builds the sheet's own view inside the given frame (null shows the note).
    using ContentFactory = std::function<QWidget*(HostedSheetFrame& frame)>;
    // The view of a kind from now on (an empty factory restores the note).
    static void registerContent(Kind kind, ContentFactory factory);
    // The factory of a kind; empty while none is registered.
    static ContentFactory contentFactory(Kind kind);

    virtual ~HostedSheetFrame() = default;

    virtual Kind kind() const = 0;
    // The sheet's dialog: the parent of the view, closed by its accept() or reject().
    virtual QDialog& dialog() = 0;
    // What the opener hands the sheet's view (the repository browser's initial mode,
    // say); invalid when none.
    virtual const QVariant& argument() const = 0;
    // The workspace of the window that presents the sheet; null outside a window.
    virtual WorkspaceViewModel* workspace() const = 0;
    // For a view that brings its own close buttons: the frame's Close row is left out.
    virtual void hideFrameButtons() = 0;
    // Asks the presenting window for another of its hosted sheets once this one has
    // closed (a command run from a palette that asks for a sheet).
    virtual void presentAfterClosing(Kind kind) = 0;
};
