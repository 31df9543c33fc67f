#include "mainwindow.h"

#include "contentview.h"
#include "settings/appsettings.h"

#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_content = new ContentView(this);
    layout->addWidget(m_content);
    setMinimumSize(m_content->minimumSize());
    resize(defaultWidth, defaultHeight);
    setWindowOpacity(AppSettings::boundedOpacity(AppSettings::shared().windowOpacity()));
}
