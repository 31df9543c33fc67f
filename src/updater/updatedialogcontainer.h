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

// The update sheet of one window. It watches the shared updater state: an available
// update, an error or "up to date" opens the sheet (or switches its pane), idle closes
// it, the other states leave it as it is. Every way the sheet closes returns the state
// to idle. The state present when the container is made is not shown; only changes are.
//
// One answer is shown once, in one window: the window whose sheet is open already,
// else the window the check was asked from (UpdateChecker::askedFrom()), else the
// active window, else the window active last, else the first one shown.
class UpdateDialogContainer : public QObject {
    Q_OBJECT
public:
    // Gives a window its container (a child of the window), with the shared updater.
    static UpdateDialogContainer* attach(QWidget* window);

    UpdateDialogContainer(QWidget* window, UpdateChecker& checker, UpdateDownloader& downloader,
                          UpdateInstaller& installer);

    ~UpdateDialogContainer() override;

    bool isSheetShown() const;
    QWidget* window() const { return m_window; }
    // The container that shows the answers of the moment (see above); null without one.
    static UpdateDialogContainer* presenter(const UpdateChecker& checker);
    // The sheet, once it has been shown; null before.
    QDialog* sheet() const { return m_sheet; }
    UpdateDialogView* view() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    // When the window was active last (a count of activations); 0: never.
    quint64 m_activated = 0;
    UpdateDialogView* m_view = nullptr;
};
