// Saves a long note the way Save in the window does, and prints the longest time the
// main thread could not answer events while the save ran (a 5 ms timer ticks
// throughout; the longest gap between its ticks, minus the tick), next to the time the
// whole save took. Budget: the window waits at most 100 ms, however long the note.
//
// The note is loaded, edited once in the middle (so the text to write is put together
// from an edit, as after typing), then saved over its own file (with the test for a
// change on disk) and saved again after another edit. Each case's line says whether
// the budget holds.
//
//   build/bench/save_bench [--mb 300]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "settings/appsettings.h"
#include "workspace/workspaceviewmodel.h"

using namespace Qt::StringLiterals;

namespace {

bool writeNote(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray line = "The harbour was **quiet** that morning, see [[Project Notes]] and `config.yaml`.\n";
    QByteArray chunk;
    while (chunk.size() < (1 << 20))
        chunk += line;
    for (qint64 written = 0; written < bytes;)
        written += file.write(chunk.left(std::min<qint64>(chunk.size(), bytes - written)));
    return file.flush();
}

struct Figures {
    double longestWaitMs = 0;
    double totalMs = 0;
    bool saved = false;
};

// Runs one Save and watches the event loop meanwhile.
Figures saveWatched(WorkspaceViewModel& model)
{
    constexpr int tickMs = 5;
    Figures figures;
    QElapsedTimer clock;
    QTimer tick;
    tick.setInterval(tickMs);
    qint64 lastTick = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        figures.longestWaitMs = std::max(figures.longestWaitMs, (now - lastTick) / 1e6 - tickMs);
        lastTick = now;
    });
    bool done = false;
    clock.start();
    tick.start();
    model.saveDocumentInBackground(std::nullopt, false, [&](bool saved) {
        figures.saved = saved;
        done = true;
    });
    // The call itself is main-thread time as well.
    figures.longestWaitMs = std::max(figures.longestWaitMs, clock.nsecsElapsed() / 1e6);
    lastTick = clock.nsecsElapsed();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 end = clock.nsecsElapsed();
    // The stretch from the last tick to the end (the finishing step) counts too.
    figures.longestWaitMs = std::max(figures.longestWaitMs, (end - lastTick) / 1e6 - tickMs);
    figures.totalMs = end / 1e6;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    qint64 mb = 300;
    const QStringList args = application.arguments();
    if (const qsizetype at = args.indexOf(u"--mb"_s); at >= 0)
        mb = args.value(at + 1).toLongLong();

    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        qputenv(name, dir.toLocal8Bit());
    }
    const QString path = home.filePath(u"note.md"_s);
    if (!writeNote(path, mb * 1'000'000)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    WorkspaceViewModel model;
    if (!model.loadDocument(path)) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%lld MB note, Save with the disk check (budget: the window waits at most 100 ms)\n", mb);
    for (int round = 1; round <= 2; ++round) {
        const std::shared_ptr<MarkdownDocument> document = model.document();
        document->updateContent(document->contentLength() / 2, 0, u"typed"_s);
        document->setIsModified(true);
        const Figures f = saveWatched(model);
        std::printf("  save %d: %s, whole save %8.1f ms, longest wait of the window %6.1f ms: %s\n", round,
                    f.saved ? "written" : "NOT WRITTEN", f.totalMs, f.longestWaitMs,
                    f.saved && f.longestWaitMs <= 100 ? "holds" : "OVER");
        std::fflush(stdout);
    }
    return 0;
}
