// Saves a long note the way Save in the window does, and prints the longest time the
// main thread could not answer events while the save ran (a 5 ms timer ticks
// throughout; the longest gap between its ticks, minus the tick), next to the time the
// whole save took, and what the save added to the peak memory of the process (VmHWM over
// what it held when Save was chosen) in copies of the text as UTF-16. Budgets: the window
// waits at most 100 ms, however long the note; a save adds about one copy at most.
//
// The note is loaded, edited once in the middle (an edit noted, not yet laid onto the
// text, as after typing), then saved over its own file (with the test for a change on
// disk); saved again after another edit; and a third time with an edit noted every
// 20 ms while it is written. Each line says whether the budgets hold.
//
// With --script, a script's InsertText then Save (the scripting bridge's, as the bus
// calls them) of a note open in the real window (offscreen unless DISPLAY is set), three
// times: the window's longest wait from the Save until it has answered and the window is
// idle again, against the longest wait of the same window left idle for as
// long in the same run (a 2 ms timer ticks throughout), and whether the file held the
// inserted text when the Save answered. Budget: under 100 ms.
//
//   build/bench/save_bench [--mb 300]
//   build/bench/save_bench --script [--mb 60]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QFutureWatcher>

#include "automation/scriptingbridge.h"
#include "processmemory.h"
#include "settings/appsettings.h"
#include "waitwatch.h"
#include "window/contentview.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

using namespace Qt::StringLiterals;

namespace {

using ProcessMemory::restartPeak;
using ProcessMemory::statusKb;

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
    // The memory held when Save was chosen, and the peak from then until the save ended.
    qint64 heldKb = 0, peakKb = 0;
};

// Runs one Save and watches the event loop meanwhile; with editWhileSaving, an edit is
// noted in the document every 20 ms until the save is done.
Figures saveWatched(WorkspaceViewModel& model, bool editWhileSaving)
{
    constexpr int tickMs = 5;
    Figures figures;
    figures.heldKb = restartPeak();
    QTimer edits;
    edits.setInterval(20);
    QObject::connect(&edits, &QTimer::timeout, [&model] {
        const std::shared_ptr<MarkdownDocument> document = model.document();
        document->updateContent(document->contentLength() / 3, 0, u"y"_s);
        model.noteDocumentEdited(document);
    });
    if (editWhileSaving)
        edits.start();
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
    figures.peakKb = statusKb("VmHWM");
    return figures;
}

WaitWatch::Wait idleWait(int ms)
{
    WaitWatch watch;
    watch.start();
    settle(ms);
    return watch.stop();
}

// The script's InsertText and Save in the real window: the window's longest wait against
// that of the idle window.
int scriptSave(const QString& path, qint64 mb)
{
    MainWindow* window = new MainWindow;
    window->resize(1280, 900);
    window->show();
    WorkspaceViewModel* model = window->contentView()->viewModel();
    Quiet quiet;
    if (!model->loadDocument(path)) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(path));
        return 1;
    }
    quiet.wait();
    model->makeScriptingTarget();
    ScriptingBridge& bridge = ScriptingBridge::shared();
    std::printf("%lld MB note open in the window: a script's InsertText, then Save (budget: the window waits under "
                "100 ms)\n",
                mb);
    bool within = true;
    // The window's own Save of the same note (File > Save, Ctrl+S), after the same insert,
    // watched the same way: the road the script's Save should take.
    double ownSave = 0;
    double ownSaveCpu = 0;
    for (int round = 1; round <= 2; ++round) {
        if (!bridge.insertAtCursor(u"k%1 "_s.arg(round)))
            return 1;
        quiet.wait();
        WaitWatch watch;
        watch.start();
        window->contentView()->saveDocument();
        QElapsedTimer clock;
        clock.start();
        while (model->document()->isModified() || model->isSaving())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        quiet.wait();
        const WaitWatch::Wait wait = watch.stop();
        ownSave = std::max(ownSave, wait.wallMs);
        ownSaveCpu = std::max(ownSaveCpu, wait.cpuMs);
    }
    std::printf("  the window's own Save (Ctrl+S) of the same note, longest wait of the window: %.1f ms, processor "
                "%.1f ms\n",
                ownSave, ownSaveCpu);
    for (int round = 1; round <= 3; ++round) {
        const QString mark = u"pz%1 "_s.arg(round);
        // The insert's own cost (its stretch laid into the text) belongs to the edit, not
        // to the save: the watch starts once the window is idle after it.
        if (!bridge.insertAtCursor(mark)) {
            std::fprintf(stderr, "the insert was refused\n");
            return 1;
        }
        quiet.wait();
        WaitWatch watch;
        QElapsedTimer clock;
        watch.start();
        clock.start();
        const QFuture<bool> saved = bridge.saveFrontDocument();
        bool answered = false;
        bool written = false;
        QByteArray head;
        QFutureWatcher<bool> heard;
        QObject::connect(&heard, &QFutureWatcher<bool>::finished, [&] {
            written = !saved.isCanceled() && saved.result();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                head = file.read(64);
            answered = true;
        });
        heard.setFuture(saved);
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double answerMs = clock.nsecsElapsed() / 1e6;
        quiet.wait();
        const WaitWatch::Wait busy = watch.stop();
        // The idle window, watched as long.
        const WaitWatch::Wait idle = idleWait(int(std::max<qint64>(clock.elapsed(), 500)));
        // On a busy machine other programs stretch the wall-clock waits of both; the main
        // thread's processor time between two ticks is the window's own.
        const bool holds = written && head.contains(mark.toUtf8()) && busy.cpuMs < 100;
        within = within && holds;
        std::printf("  save %d: %s, answered after %7.1f ms, file holds the insert: %s; longest wait of the window "
                    "%6.1f ms, processor %5.1f ms; idle window %5.1f ms, processor %4.1f ms: ratio %5.2f, processor "
                    "%5.2f (to Ctrl+S, processor: %.2f); %s\n",
                    round, written ? "written" : "NOT WRITTEN", answerMs, head.contains(mark.toUtf8()) ? "yes" : "NO",
                    busy.wallMs, busy.cpuMs, idle.wallMs, idle.cpuMs, busy.wallMs / std::max(idle.wallMs, 1.0),
                    busy.cpuMs / std::max(idle.cpuMs, 0.5), busy.cpuMs / std::max(ownSaveCpu, 0.5),
                    holds ? "holds" : "OVER");
        std::fflush(stdout);
    }
    window->closeAfterGuard();
    settle(200);
    delete window;
    return within ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const bool script = args.contains(u"--script"_s);
    qint64 mb = script ? 60 : 300;
    if (const qsizetype at = args.indexOf(u"--mb"_s); at >= 0)
        mb = args.value(at + 1).toLongLong();
    if (script && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application;
    if (script)
        application = std::make_unique<QApplication>(argc, argv);
    else
        application = std::make_unique<QCoreApplication>(argc, argv);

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

    if (script)
        return scriptSave(path, mb);

    WorkspaceViewModel model;
    if (!model.loadDocument(path)) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%lld MB note, Save with the disk check (budgets: the window waits at most 100 ms; the save adds "
                "about one copy of the text at most)\n",
                mb);
    for (int round = 1; round <= 3; ++round) {
        const std::shared_ptr<MarkdownDocument> document = model.document();
        document->updateContent(document->contentLength() / 2, 0, u"typed"_s);
        document->setIsModified(true);
        const double textMb = document->contentLength() * 2 / 1048576.0;
        const Figures f = saveWatched(model, round == 3);
        const double copies = (f.peakKb - f.heldKb) / 1024.0 / textMb;
        std::printf("  save %d%s: %s, whole save %8.1f ms, longest wait of the window %6.1f ms: %s; held %.0f MB, "
                    "peak %.0f MB: the save added %.2f copies of the text (%.0f MB as UTF-16): %s\n",
                    round, round == 3 ? " (edited while written)" : "", f.saved ? "written" : "NOT WRITTEN", f.totalMs,
                    f.longestWaitMs, f.saved && f.longestWaitMs <= 100 ? "holds" : "OVER", f.heldKb / 1024.0,
                    f.peakKb / 1024.0, copies, textMb, copies <= 1.1 ? "holds" : "OVER");
        std::fflush(stdout);
    }
    return 0;
}
