#pragma once

#include <QDialog>
#include <QVariant>

#include "workspace/hostedsheetframe.h"

class QLabel;
class QPushButton;

// The window's frame of a sheet it hosts for another part of the program, each
// presented by its own flag of the window (ContentView::isShowing). The window builds
// the frame each time the sheet is presented: a window-modal dialog with the sheet's
// title and a Close button. The sheet's own view comes from the factory registered for
// its kind (HostedSheetFrame::registerContent); a kind whose view is not part of the
// program yet shows a short note in its place.
class HostedSheet : public QDialog, public HostedSheetFrame {
    Q_OBJECT
public:
    // The argument is what the opener hands the sheet's view (the repository browser's
    // initial mode, say); invalid when none.
    HostedSheet(Kind kind, QWidget* parent = nullptr, const QVariant& argument = {});

    Kind kind() const override { return m_kind; }
    QDialog& dialog() override { return *this; }
    const QVariant& argument() const override { return m_argument; }
    // The workspace of the window root (ContentView) the sheet is presented over.
    WorkspaceViewModel* workspace() const override;
    // Called by a content factory.
    void hideFrameButtons() override { m_frameButtonsHidden = true; }
    void presentAfterClosing(Kind kind) override;
    // The view inside the frame (the note while no view is registered).
    QWidget* content() const { return m_content; }
    // The interface-text key of the kind's title.
    static QString titleKey(Kind kind);

private:
    void retranslate();

    Kind m_kind;
    QVariant m_argument;
    QWidget* m_content = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_close = nullptr;
    bool m_frameButtonsHidden = false;
};
