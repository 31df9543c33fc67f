// startup_bench [program] [baseline]: times the start of the program to a settled window
// (its first window painted and the event loop idle) against a minimal Qt Widgets
// program (startup_baseline: a QMainWindow with a QPlainTextEdit) started the same way in
// the same run. Both are started with QUILLMERE_EXIT_WHEN_SETTLED=1, which makes them
// print "settled" and quit at that moment; the time runs from the start of the process
// until that line arrives. Each program gets a home and XDG folders of its own, which
// its first start (not timed) fills as a user's first launch does, so the timed starts
// are those of a user who started it before (no vault, no document); offscreen unless
// QT_QPA_PLATFORM says otherwise. The two are started in turn, STARTUP_BENCH_RUNS times
// each (9); medians are printed.
// Run it in a D-Bus session of its own: `dbus-run-session -- build/bench/startup_bench`.
//
// Budget: start to a settled window at most 1.5x the minimal program.
//
// The defaults: the program built beside this benchmark (../src/app/quillmere) and the
// baseline in this benchmark's folder.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Milliseconds from the start of program until it printed "settled"; negative when it
// did not.
double timeStart(const QString& program, const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_qs, home.path());
    for (const auto& [variable, folder] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                           std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_STATE_HOME", "state"},
                                           std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
        QDir(home.path()).mkpath(QString::fromLatin1(folder));
        QFile(home.filePath(QString::fromLatin1(folder)))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(variable), home.filePath(QString::fromLatin1(folder)));
    }
    if (environment.value(u"QT_QPA_PLATFORM"_qs).isEmpty())
        environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    environment.insert(u"QUILLMERE_EXIT_WHEN_SETTLED"_qs, u"1"_qs);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    double settled = -1;
    QByteArray output;
    while (settled < 0 && process.waitForReadyRead(30000)) {
        output += process.readAllStandardOutput();
        if (output.contains("settled\n"))
            settled = double(timer.nsecsElapsed()) / 1e6;
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return settled;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString here = QCoreApplication::applicationDirPath();
    const QString program = args.size() > 1 ? args[1] : QDir(here).filePath(u"../src/app/quillmere"_qs);
    const QString baseline = args.size() > 2 ? args[2] : QDir(here).filePath(u"startup_baseline"_qs);
    for (const QString& path : {program, baseline}) {
        if (!QFileInfo(path).isExecutable()) {
            std::fprintf(stderr, "not found: %s\nusage: startup_bench [program] [baseline]\n", qPrintable(path));
            return 2;
        }
    }
    const int runs =
        qEnvironmentVariableIntValue("STARTUP_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("STARTUP_BENCH_RUNS") : 9;

    // One start of each first, so that both find their files in the cache and their
    // settings in their homes.
    const QTemporaryDir programHome;
    const QTemporaryDir baselineHome;
    timeStart(program, programHome);
    timeStart(baseline, baselineHome);
    std::vector<double> ours, bare, ratios;
    for (int i = 0; i < runs; ++i) {
        const double a = timeStart(program, programHome);
        const double b = timeStart(baseline, baselineHome);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "%s did not report a settled window\n", qPrintable(a < 0 ? program : baseline));
            return 1;
        }
        ours.push_back(a);
        bare.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("start to a settled window (first paint done, event loop idle; medians of %d)\n", runs);
    std::printf("  %-40s %9.2f ms\n", qPrintable(QFileInfo(program).fileName()), median(ours));
    std::printf("  %-40s %9.2f ms\n", "minimal Qt Widgets program", median(bare));
    std::printf("  quillmere / minimal = %.2f (budget: at most 1.5)\n", median(ratios));
    return 0;
}
