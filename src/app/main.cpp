#include "appbusservice.h"
#include "appdelegate.h"
#include "appstyle.h"
#include "foundation/dialogfolder.h"
#include "newfileservice.h"
#include "quillmereapp.h"
#include "settings/appsettings.h"
#include "settings/fontregistry.h"
#include "settings/l10n.h"
#include "settledprobe.h"
#include "startupreading.h"
#include "systemfileopener.h"
#include "vault/allocatorarenas.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <thread>

#include <fontconfig/fontconfig.h>

namespace {

// "quillmere [FILE...]" opens the files; "quillmere --new-markdown-file [FOLDER]" is the
// desktop file's new-file action (without a folder, one is asked for).
struct Request {
    bool newFile = false;
    QStringList arguments;
};

Request parse(QStringList arguments)
{
    Request request;
    if (!arguments.isEmpty() && arguments.first() == u"--new-markdown-file") {
        request.newFile = true;
        arguments.removeFirst();
    }
    if (!arguments.isEmpty() && arguments.first() == u"--")
        arguments.removeFirst();
    request.arguments = arguments;
    return request;
}

QStringList newFileFolder(const QStringList& arguments)
{
    QStringList paths = SystemFileOpener::localFiles(arguments, QDir::currentPath());
    if (paths.isEmpty()) {
        const QString folder = QFileDialog::getExistingDirectory(
            nullptr, QString(), DialogFolder::startFolder(DialogFolder::Kind::document, std::nullopt));
        if (!folder.isEmpty()) {
            DialogFolder::rememberFolder(DialogFolder::Kind::document, folder);
            paths << folder;
        }
    }
    return paths;
}

// What the first window needs before anything else, kept in this process only (a second
// launch that hands its files over loses nothing by it): the bundled fonts and the font
// database with the font of the interface.
void loadWhatTheWindowNeedsFirst()
{
    FontRegistry::registerBundledFonts();
    QFontMetrics(QApplication::font()).height();
}

} // namespace

int main(int argc, char** argv)
{
    AllocatorArenas::apply();
    StartupReading::readLoadedCode();
    // Reading the font configuration (fontconfig's files and caches: several milliseconds)
    // goes to a thread of its own while the application object is made. The font
    // database would read it on the main thread when the first font is needed.
    std::thread readingFontConfiguration([] { FcInit(); });
    AllocatorArenas::prepareStartupHeap();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillmere"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmere"));
    QApplication::setDesktopFileName(QStringLiteral("quillmere"));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setStyle(new AppStyle);

    SettledProbe::install(&AllocatorArenas::startupDone);
    SettledProbe::installIfAsked();
    const Request request = parse(QApplication::arguments().mid(1));
    // Connecting to the session bus takes several round trips to the bus, on a thread of
    // Qt's own while the caller waits: the wait goes to loading what the window needs
    // first. The claim below then only asks for the name.
    //
    // Two more firsts of the first window go to a thread of their own, off the path to
    // the first paint: the raster engine fills a translucent area of more than about a
    // hundred rows (the faint border of the inspector's miniature) on a pool of threads
    // that its first such fill starts, a few milliseconds; and the first icon drawn from
    // an SVG file loads the plugin that draws them, with Qt SVG.
    //
    // The English string table, which every lookup falls back on, is read meanwhile on a
    // thread of its own, which nothing waits for: a lookup that comes first waits for
    // the table instead.
    std::jthread readingTable([] { L10n::table(QStringLiteral("en")); });
    std::thread connecting([] { QDBusConnection::sessionBus(); });
    std::thread warming([] {
        QImage tall(2, 256, QImage::Format_ARGB32_Premultiplied);
        tall.fill(Qt::transparent);
        QPainter(&tall).fillRect(tall.rect(), QColor(0, 0, 0, 64));
        QIcon(QStringLiteral(":/icons/symbol-fallback.svg"));
    });
    // What needs no font comes while the font configuration is read: the settings and the
    // string table of the language.
    AppSettings::shared();
    L10n::localizedTableCode();
    // The bundled fonts join the configuration, which must be read first.
    readingFontConfiguration.join();
    loadWhatTheWindowNeedsFirst();
    connecting.join();
    warming.join();
    QuillmereApp app;
    AppBusService* bus = app.delegate()->busService();
    if (!bus->claim()) {
        // Another instance runs: it takes the request and this launch ends.
        if (request.newFile) {
            const QStringList folder = newFileFolder(request.arguments);
            if (folder.isEmpty())
                return 0;
            QString error;
            if (AppBusService::forwardCreateNewMarkdownFile(folder, &error)) {
                if (!error.isEmpty())
                    std::fprintf(stderr, "quillmere: %s\n", qUtf8Printable(error));
                return error.isEmpty() ? 0 : 1;
            }
        } else if (AppBusService::forwardOpen(SystemFileOpener::localFiles(request.arguments, QDir::currentPath()))) {
            return 0;
        }
        // Nobody answered: this instance runs on its own.
    }

    if (request.newFile) {
        app.launch();
        if (const auto error =
                app.delegate()->newFileService()->createNewMarkdownFile(newFileFolder(request.arguments)))
            std::fprintf(stderr, "quillmere: %s\n", qUtf8Printable(*error));
    } else {
        app.launch(SystemFileOpener::localFiles(request.arguments, QDir::currentPath()));
    }
    const int status = QApplication::exec();
    bus->release();
    return status;
}
