#include "updaterwiring.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "preferences/preferencesview.h"
#include "quillmereapp.h"
#include "updater/updatechecker.h"
#include "updater/updatedialogcontainer.h"
#include "updater/updateinstaller.h"
#include "window/mainwindow.h"

void UpdaterWiring::start(QuillmereApp& app)
{
    QPointer<QuillmereApp> shell(&app);
    UpdateInstaller::shared().setQuitHooks(
        [shell] {
            // Closing a window runs its unsaved-changes guard; a window that stays open
            // keeps the program running.
            if (!shell)
                return false;
            for (MainWindow* window : shell->mainWindows())
                if (window->isVisible() && !window->close())
                    return false;
            if (PreferencesView* settings = shell->settingsWindow())
                settings->close();
            return true;
        },
        [] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); });

    // After the window's sheet container listens, so a failed relaunch is shown.
    QTimer::singleShot(0, &app, [shell] {
        // A failed installation is shown rather than hidden again by a silent check.
        if (!UpdateInstaller::shared().reportFailedInstallIfAny())
            UpdateChecker::shared().checkOnStartup(shell.data());
    });
}

void UpdaterWiring::attachToWindow(QWidget* window)
{
    UpdateDialogContainer::attach(window);
}
