#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include "updatestate.h"

class QWidget;
class UpdateChecker;
class UpdateDownloader;
class UpdateInstaller;
class UpdateDialogView;

// The update sheet of one main window. It watches the shared updater state: an
// available update, an error or "up to date" opens the sheet (or switches its pane),
// idle closes it, the other states leave it as it is. Every way the sheet closes
// returns the state to idle, so closing it in one window closes it in all of them. The
// state present when the container is made is not shown; only changes are.
class UpdateDialogContainer : public QObject {
    Q_OBJECT
public:
    // Gives a window its container (a child of the window), with the shared updater.
    static UpdateDialogContainer* attach(QWidget* window);

    UpdateDialogContainer(QWidget* window, UpdateChecker& checker, UpdateDownloader& downloader,
                          UpdateInstaller& installer);

    bool isSheetShown() const;
    // The sheet, once it has been shown; null before.
    QDialog* sheet() const { return m_sheet; }
    UpdateDialogView* view() const { return m_view; }

private:
    void stateChanged(const UpdateState& state);
    void showSheet();
    // Gives the sheet its size for the current state.
    void fitSheet();
    void closeSheet();
    void sheetDismissed();
    bool userMayClose() const;

    QWidget* m_window;
    UpdateChecker& m_checker;
    UpdateDownloader& m_downloader;
    UpdateInstaller& m_installer;
    QPointer<QDialog> m_sheet;
    UpdateDialogView* m_view = nullptr;
};
