#pragma once

#include <QDialog>
#include <QHash>
#include <QVariant>
#include <functional>

class QVBoxLayout;

// The sheets a window hosts for other parts of the program, each presented by its own
// flag of the window (ContentView::isShowing). The window builds the sheet frame each
// time the sheet is presented: a window-modal dialog with the sheet's title and a
// Close button. The sheet's own view comes from the factory registered for its kind
// (registerContent); a kind whose view is not part of the program yet shows a short
// note in its place. A view closes its sheet with QDialog::accept() or reject() on the
// dialog it is given.
class HostedSheet : public QDialog {
    Q_OBJECT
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

    // Builds the sheet's own view inside the given sheet.
    using ContentFactory = std::function<QWidget*(HostedSheet& sheet)>;
    // The view of a kind from now on (an empty factory restores the note).
    static void registerContent(Kind kind, ContentFactory factory);

    // The argument is what the opener hands the sheet's view (the repository browser's
    // initial mode, say); invalid when none.
    HostedSheet(Kind kind, QWidget* parent = nullptr, const QVariant& argument = {});

    Kind kind() const { return m_kind; }
    const QVariant& argument() const { return m_argument; }
    // The view inside the frame (the note while no view is registered).
    QWidget* content() const { return m_content; }
    // For a view that brings its own close buttons: the frame's Close row is left out.
    // Called by a content factory.
    void hideFrameButtons() { m_frameButtonsHidden = true; }
    // The interface-text key of the kind's title.
    static QString titleKey(Kind kind);

private:
    static QHash<int, ContentFactory>& factories();

    Kind m_kind;
    QVariant m_argument;
    QWidget* m_content = nullptr;
    bool m_frameButtonsHidden = false;
};
