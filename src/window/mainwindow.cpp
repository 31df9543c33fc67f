#include "mainwindow.h"

#include "contentview.h"
#include "editorwindows.h"
#include "foundation/keyvaluestore.h"
#include "settings/appsettings.h"
#include "windowplacement.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPointer>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    m_content = new ContentView(this);
    setCentralWidget(m_content);
    setMinimumSize(m_content->minimumSize());
    resize(defaultWidth, defaultHeight);
    setWindowOpacity(AppSettings::boundedOpacity(AppSettings::shared().windowOpacity()));
    EditorWindows::shared().add(this);
    connect(m_content, &ContentView::hostWindowIDChanged, this, [this] {
        if (m_content->hostWindowID())
            emit EditorWindows::shared().windowReady(this);
    });
}

MainWindow::~MainWindow()
{
    EditorWindows::shared().remove(this);
}

void MainWindow::setMenuBar(QMenuBar* menuBar)
{
    if (!menuBar) {
        delete m_menuBar;
        m_menuBar = nullptr;
        return;
    }
    // The window deletes the menu bar it had.
    m_menuBar = menuBar;
    QMainWindow::setMenuBar(menuBar);
}

void MainWindow::closeAfterGuard()
{
    m_guardPassed = true;
    close();
}

void MainWindow::saveGeometryToStore() const
{
    KeyValueStore::shared().setString(WindowPlacement::mainWindowFrameKey,
                                      WindowPlacement::savedFrameText(normalGeometry()));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_guardPassed) {
        // What was typed for the window's notes lands first; the window then closes once
        // the questions let it (a close asked while it waits comes in its turn).
        const QPointer<MainWindow> self(this);
        const std::optional<bool> allowed = m_content->confirmCloseWindow([self](bool closes) {
            if (closes && self)
                self->closeAfterGuard();
        });
        if (allowed != true) {
            event->ignore();
            return;
        }
    }
    m_guardPassed = false;
    saveGeometryToStore();
    // Commands that reach the windows from now on pass this one by.
    EditorWindows::shared().remove(this);
    event->accept();
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        EditorWindows::shared().noteActivated(this);
    QMainWindow::changeEvent(event);
}
