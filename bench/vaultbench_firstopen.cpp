/*
 * Times how long a folder takes to open in a newly started process and sets those times against
 * rg's over the same folder. firstOpenSuite finds or writes the folders and passes them to
 * freshOpens, which starts this executable again for each run; the child's side is runFirstOpen.
 * The child reports back through one line on standard output and its exit code, so the printf in
 * runFirstOpen and the parsing in freshOpens must agree on the order of the fields. The ratios of
 * the runs are reduced to medians and worst values, which firstOpenSuite prints as a table and
 * holds against the budgets.
 */
#include "vaultbench_firstopen.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <vector>

#include "docsvault.h"
#include "realisticvault.h"
#include "vaultbench_measures.h"
#include "panels/vaulttreemodel.h"
#include "panels/vaulttreeview.h"
#include "vault/searchindex.h"
#include "workspace/workspaceviewmodel.h"

namespace VaultBench {

namespace {

// What one first open in a fresh process took, each from the open call, in milliseconds.
struct FirstOpen {
    // A negative value means not reached; freshOpens takes a negative index as a failed child. It
    // also fills this struct by position, so moving a member changes what its braces assign.
    double index = -1; // the notes published (scan, index build, backlinks' data)
    double tree = -1; // the sidebar's tree built and painted
    double text = -1; // the search's text index ready
    double cpu = -1; // processor time of the process from the open call to the last of these
    double indexCpu = -1; // the same until the notes were published
    double peakAbove = -1; // peak resident memory above what the process held before the open call, bytes
    double maxResident = -1; // peak resident memory of the whole process, bytes
    double indexFaults = -1; // page faults of the process from the open call until the notes were published
};

} // namespace

int runFirstOpen(const QString& folder)
{
    // For telling what a fresh process pays from what any open costs: the same folder
    // opened once before, untimed, in a window of its own that is gone before the timed
    // open (VAULT_BENCH_OPEN_TWICE=1; the line printed is the second open's).
    if (qEnvironmentVariableIsSet("VAULT_BENCH_OPEN_TWICE")) {
        {
            // The view is declared after the model it points to, so it is destroyed first when the
            // block ends.
            WorkspaceViewModel before;
            VaultTreeView beforeView(&before);
            beforeView.resize(280, 900);
            beforeView.show();
            before.openVault(folder, VaultEnumerationMode::indexedVault);
            while (before.vaultNotes().isEmpty() || before.indexBuildCancelToken())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // The text index has to be finished before it is thrown away below, or its build would
            // run on into the timed open.
            SearchIndex::shared().waitForTextIndex();
            QThreadPool::globalInstance()->waitForDone(5000);
        }
        SearchIndex::shared().disable(); // an empty body cache, as after start
        // Handles events still queued from the first open, then gives pool jobs up to five seconds
        // more to end, so that neither is charged to the timed one.
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone(5000);
    }
    // The window is created, shown and given a turn of the event loop before any baseline is read,
    // so its own cost in time and memory stays out of the figures.
    WorkspaceViewModel model;
    VaultTreeView view(&model);
    view.resize(280, 900);
    view.show();
    QCoreApplication::processEvents();

    FirstOpen times;
    QElapsedTimer timer;
    const auto now = [&timer] { return double(timer.nsecsElapsed()) / 1e6; };
    // Both baselines are captured by reference in the handlers below and get their real values
    // just before the timer starts.
    double cpuBefore = 0;
    double faultsBefore = 0;
    // Optional because constructing the watch starts its thread, which reads the timer by
    // reference; it is filled in once the timer runs. Being declared after the timer, it is
    // destroyed first, and its destructor joins the thread while the timer still exists.
    std::optional<TextIndexWatch> textIndex;
    QObject::connect(&model, &WorkspaceViewModel::vaultNotesChanged, [&] {
        // Takes the first publication that has notes; empty ones before it and later ones leave
        // the times alone. The watch is already in place here, since it is made before openVault
        // is called.
        if (times.index < 0 && !model.vaultNotes().isEmpty()) {
            times.index = now();
            times.indexCpu = cpuMilliseconds(RUSAGE_SELF) - cpuBefore;
            times.indexFaults = pageFaults() - faultsBefore;
            textIndex->arm();
        }
    });
    QObject::connect(view.model(), &QAbstractItemModel::modelReset, [&] {
        // A reset that leaves the model empty is not a built tree, and once a paint has been timed
        // later resets are ignored.
        if (times.tree >= 0 || view.model()->itemCount() == 0)
            return;
        // Painted as the window would paint it on the event loop's next turn.
        QMetaObject::invokeMethod(
            &view,
            [&] {
                // repaint() paints before it returns, where update() would only schedule it, so
                // the time taken next includes the painting.
                view.treeView()->viewport()->repaint();
                times.tree = now();
            },
            Qt::QueuedConnection);
    });
    // The resident size is read first and the peak then lowered to the present level, so that a
    // higher peak from before, such as that of an untimed first open, does not show up in
    // peakAbove.
    const qint64 residentBefore = residentMemory().first;
    resetPeakMemory();
    cpuBefore = cpuMilliseconds(RUSAGE_SELF);
    faultsBefore = pageFaults();
    timer.start();
    textIndex.emplace(timer);
    // Everything the handlers use must be set by now, as they may run from within this call or
    // from the loop below.
    model.openVault(folder, VaultEnumerationMode::indexedVault);
    QElapsedTimer limit;
    limit.start();
    // Ends when both times are in or 120 seconds have passed, which is looked at after each turn
    // of the event loop. A time still missing stays -1 and makes the function return 1.
    while ((times.index < 0 || times.tree < 0) && limit.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Blocks without running the event loop, which is why the notes and the tree are waited for
    // first. Without an index the result is -1 / 1e6 = -0.000001, still negative, so the check at
    // the end sees it.
    times.text = textIndex->waitForReady();
    // Counts the threads of the whole process up to the ready text index, so building and painting
    // the tree is included.
    times.cpu = cpuMilliseconds(RUSAGE_SELF) - cpuBefore;
    const qint64 peak = residentMemory().second;
    times.peakAbove = double(peak - residentBefore);
    times.maxResident = double(peak);
    // Ten fields with single spaces between them, the word first-open being field 0. The number of
    // notes is field 5, and indexCpu and indexFaults come last, which is not their order in
    // FirstOpen.
    std::printf("first-open %.3f %.3f %.3f %.3f %lld %.0f %.0f %.3f %.0f\n", times.index, times.tree, times.text,
                times.cpu, qlonglong(model.vaultNotes().size()), times.peakAbove, times.maxResident, times.indexCpu,
                times.indexFaults);
    return times.index >= 0 && times.tree >= 0 && times.text >= 0 ? 0 : 1;
}

// Runs child and rg in turn, so a pair of times comes from nearly the same moment. The first
// failed child ends the loop, but earlier runs still count: if the third of five fails, the
// medians are those of two. With no good run the summary keeps its -1 values, which firstOpenSuite
// reads as a failed open.
FreshSummary freshOpens(const QString& folder, int runs, const QString& rg)
{
    FreshSummary summary;
    const qint64 freshNotesBytes = notesBytesOf(folder);
    // -F takes [[ as plain text, since as a regular expression it would be an unclosed bracket; -c
    // prints counts of matching lines, so rg has to search each file to its end.
    const QStringList rgCountArguments{u"-c"_qs, u"-F"_qs, u"[["_qs, folder};
    if (!rg.isEmpty())
        timeRg(rg, rgCountArguments, 1); // warms the cache
    {
        // These can differ in length: a good run adds to the times and memoryRatios, but to the rg
        // ratios only where rg gave a positive figure to divide by.
        std::vector<double> index, tree, text, cpu, rgFresh, indexRatios, treeRatios, textRatios, memoryRatios;
        // Processor time (all threads) from the open call against rg's: on a machine that
        // other work keeps busy, what each side asks of the processors, whatever share it got.
        std::vector<double> indexCpuRatios, textCpuRatios;
        qlonglong freshNotes = 0;
        for (int i = 0; i < runs; ++i) {
            QProcess child;
            // The child's error output goes straight through to this process's own, while its
            // standard output is kept for parsing.
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The child inherits the environment, so VAULT_BENCH_CAP as set by firstOpenSuite and
            // VAULT_BENCH_OPEN_TWICE take effect there.
            child.start(QCoreApplication::applicationFilePath(), {u"--first-open"_qs, folder});
            FirstOpen times;
            if (child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) {
                const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
                // Output with anything besides the one expected line fails this check, leaves
                // times at -1 and counts as a failed child.
                if (fields.size() == 10 && fields[0] == "first-open") {
                    // Puts the printed order back into the struct's: field 8 is indexCpu, 6 and 7
                    // are peakAbove and maxResident, and 9 is indexFaults. Field 5, the notes, has
                    // no place in the struct.
                    times = {fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble(), fields[4].toDouble(),
                             fields[8].toDouble(), fields[6].toDouble(), fields[7].toDouble(), fields[9].toDouble()};
                    freshNotes = fields[5].toLongLong();
                }
            }
            if (times.index < 0) {
                std::printf("first open in a fresh process: the child failed\n\n");
                break;
            }
            index.push_back(times.index);
            tree.push_back(times.tree);
            text.push_back(times.text);
            cpu.push_back(times.cpu);
            // For example, a peak 30 MB above the start for 20 MB of notes gives 1.5. A folder
            // without note bytes gives 0 instead of a division by zero.
            const double memoryRatio = freshNotesBytes > 0 ? times.peakAbove / double(freshNotesBytes) : 0.0;
            memoryRatios.push_back(memoryRatio);
            double rgTime = -1;
            double rgCpu = -1;
            if (!rg.isEmpty()) {
                // The system adds a child's time here once it has ended and been waited for. The
                // vault's child is therefore already in this baseline, and the difference below is
                // rg's alone.
                const double rgCpuBefore = cpuMilliseconds(RUSAGE_CHILDREN);
                rgTime = timeRg(rg, rgCountArguments, 1);
                // timeRg runs rg twice: once to warm the cache, once timed.
                rgCpu = (cpuMilliseconds(RUSAGE_CHILDREN) - rgCpuBefore) / 2;
                rgFresh.push_back(rgTime);
                if (rgCpu > 0) {
                    indexCpuRatios.push_back(times.indexCpu / rgCpu);
                    textCpuRatios.push_back(times.cpu / rgCpu);
                }
                // A failed rg gives -1 and is left out. Otherwise an index time of 300 ms against
                // 250 ms for rg gives 1.2, within the budget of 1.5.
                if (rgTime > 0) {
                    indexRatios.push_back(times.index / rgTime);
                    treeRatios.push_back(times.tree / rgTime);
                    textRatios.push_back(times.text / rgTime);
                }
            }
            // Each run on its own line: a budget holds only when it holds in every run.
            std::printf("  run %d: index %.1f ms, tree %.1f ms, search %.1f ms, rg -c %.1f ms; index / rg %.2f, "
                        "search / rg %.2f; processor time: index %.0f ms, search %.0f ms, rg -c %.0f ms; page faults "
                        "until index ready %.0f; peak "
                        "memory %.1f MB above the %.1f MB before the open (process %.1f MB), / notes' bytes %.2f; "
                        "load %s\n",
                        i + 1, times.index, times.tree, times.text, rgTime, rgTime > 0 ? times.index / rgTime : 0.0,
                        rgTime > 0 ? times.text / rgTime : 0.0, times.indexCpu, times.cpu, rgCpu, times.indexFaults,
                        times.peakAbove / 1e6,
                        (times.maxResident - times.peakAbove) / 1e6, times.maxResident / 1e6, memoryRatio,
                        qPrintable(loadAverages()));
        }
        if (!index.empty()) {
            std::printf("first open in a fresh process (%lld notes; from the open call; medians of %zu processes)\n",
                        freshNotes, index.size());
            // Without ratios the note is empty and the row shows the time alone.
            const auto ratio = [&](const std::vector<double>& ratios, const char* budget) {
                return ratios.empty()
                    ? QString()
                    : u"/ rg -c = %1 (budget: %2)"_qs.arg(median(ratios), 0, 'f', 2).arg(QLatin1StringView(budget));
            };
            row("index ready (notes published)", median(index), ratio(indexRatios, "at most 1.5"));
            row("tree built and painted", median(tree), ratio(treeRatios, "shown promptly"));
            row("search ready (text index built)", median(text), ratio(textRatios, "at most 3"));
            if (!rgFresh.empty())
                row("rg -c -F '[[' <folder>", median(rgFresh));
            std::printf("  processor time of the child until all three: %.1f ms\n", median(cpu));
            if (!indexCpuRatios.empty())
                std::printf("  processor time (all threads) / rg's: index ready %.2f, search ready %.2f (medians)\n",
                            median(indexCpuRatios), median(textCpuRatios));
            // The largest ratio is the worst, as lower is better throughout; an empty list gives
            // 0.
            const auto worst = [](const std::vector<double>& ratios) {
                return ratios.empty() ? 0.0 : *std::max_element(ratios.begin(), ratios.end());
            };
            if (!indexRatios.empty())
                std::printf("  worst of %zu runs: index ready / rg -c = %.2f (budget: at most 1.5), search ready / rg "
                            "-c = %.2f (budget: at most 3)\n",
                            indexRatios.size(), worst(indexRatios), worst(textRatios));
            std::printf("  peak memory of the first open (fresh process, above what it held before the open call) / "
                        "notes' bytes = %.2f, the worst of %zu runs %.2f (budget: at most 2.5)\n\n",
                        median(memoryRatios), memoryRatios.size(), worst(memoryRatios));
            summary.notes = freshNotes;
            // Without rg figures these fields stay at -1, so that a missing ratio is not mistaken
            // for a very good one.
            if (!indexCpuRatios.empty()) {
                summary.indexCpu = median(indexCpuRatios);
                summary.textCpu = median(textCpuRatios);
            }
            summary.memoryWorst = worst(memoryRatios);
            if (!indexRatios.empty()) {
                summary.indexMedian = median(indexRatios);
                summary.indexWorst = worst(indexRatios);
                summary.textMedian = median(textRatios);
                summary.textWorst = worst(textRatios);
            }
        }
    }
    return summary;
}

// Returns 1 when rg is missing and 0 otherwise: whether the budgets held is told by the last
// printed line, not by the return value.
int firstOpenSuite()
{
    const QString rg = QStandardPaths::findExecutable(u"rg"_qs);
    if (rg.isEmpty()) {
        std::printf("rg is not on PATH: no ratios to measure\n");
        return 1;
    }
    // An unset, zero, negative or non-numeric VAULT_BENCH_RUNS gives 5 runs.
    const int runs = qEnvironmentVariableIntValue("VAULT_BENCH_RUNS") > 0
        ? qEnvironmentVariableIntValue("VAULT_BENCH_RUNS")
        : 5;
    // The children lift the scan's cap for the 25,000 notes.
    if (qEnvironmentVariableIsEmpty("VAULT_BENCH_CAP"))
        qputenv("VAULT_BENCH_CAP", "30000");
    const QString corpus = qEnvironmentVariableIsSet("VAULT_BENCH_CORPUS")
        ? qEnvironmentVariable("VAULT_BENCH_CORPUS")
        : QDir::cleanPath(QStringLiteral(QUILLMERE_SHARED_CORPUS));
    const QString docs = QDir(QStringLiteral(QUILLMERE_BENCH_DATA)).filePath(u"web-dev-for-beginners"_qs);
    // Holds the generated vaults and deletes them when the function returns, so it has to outlive
    // the measuring loop.
    QTemporaryDir made;
    // Either folder is set and skipped is empty, or skipped holds the reason and folder is empty;
    // the loops below decide by skipped.
    struct Case {
        QString name;
        QString folder;
        QString skipped; // why the case is not measured
    };
    std::vector<Case> cases;
    if (QFileInfo(corpus).isDir())
        cases.push_back({u"shared corpus"_qs, corpus, {}});
    else
        cases.push_back(
            {u"shared corpus"_qs, {}, u"skipped: no folder %1 (VAULT_BENCH_CORPUS names another)"_qs.arg(corpus)});
    {
        // Distinct notes shaped like a real translated docs vault, as many as the one whose
        // first open this case stands for.
        constexpr qint64 notes = 6280;
        const QString name = u"generated distinct notes, %1"_qs.arg(notes);
        const QString folder = made.filePath(u"distinct%1"_qs.arg(notes));
        // A count other than the one asked for means an incomplete vault, which is listed as
        // skipped because its figures would not fit its name.
        if (RealisticVault::write(folder, notes) != notes)
            cases.push_back({name, {}, u"skipped: the vault could not be made in %1"_qs.arg(folder)});
        else
            cases.push_back({name, folder, {}});
    }
    for (const qint64 notes : {6000, 25000}) {
        const QString name = u"real multilingual docs, %1 notes"_qs.arg(notes);
        const QString folder = made.filePath(u"docs%1"_qs.arg(notes));
        // The source folder is checked first, so that the table tells missing source notes from a
        // failed write.
        if (!QFileInfo(docs).isDir())
            cases.push_back({name, {}, u"skipped: the real notes are missing (%1)"_qs.arg(docs)});
        else if (DocsVault::write(docs, folder, notes) != notes)
            cases.push_back({name, {}, u"skipped: the vault could not be made in %1"_qs.arg(folder)});
        else
            cases.push_back({name, folder, {}});
    }
    std::printf("first open in fresh processes, %d runs each; load averages at the start: %s\n\n", runs,
                qPrintable(loadAverages()));
    // Shares its indexes with cases; a skipped case keeps a default summary, so the table must
    // look at skipped before the figures.
    std::vector<FreshSummary> summaries(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].skipped.isEmpty())
            continue;
        std::printf("%s: %s (%.1f MB of notes)\n", qPrintable(cases[i].name), qPrintable(cases[i].folder),
                    double(notesBytesOf(cases[i].folder)) / 1e6);
        summaries[i] = freshOpens(cases[i].folder, runs, rg);
    }
    std::printf("load averages at the end: %s\n\n", qPrintable(loadAverages()));
    std::printf("%-36s %6s  %-22s %-22s %-20s %s\n", "vault", "notes", "index / rg: median, worst",
                "search / rg: median, worst", "processor time / rg", "peak memory / bytes, worst");
    // A failed open or one ratio over budget clears this for good, while a skipped case leaves it
    // as it was.
    bool held = true;
    for (size_t i = 0; i < cases.size(); ++i) {
        const FreshSummary& s = summaries[i];
        if (!cases[i].skipped.isEmpty()) {
            std::printf("%-36s %s\n", qPrintable(cases[i].name), qPrintable(cases[i].skipped));
        } else if (s.indexWorst < 0) {
            std::printf("%-36s the first open failed\n", qPrintable(cases[i].name));
            held = false;
        } else {
            // Judges the worst run, not the median: runs of 1.2, 1.2 and 1.6 for the index miss
            // the budget although their median is 1.2. Memory is shown in the row but not judged
            // here.
            held = held && s.indexWorst <= 1.5 && s.textWorst <= 3;
            std::printf("%-36s %6lld  %5.2f, %5.2f           %5.2f, %5.2f           %5.2f, %5.2f         %.2f\n",
                        qPrintable(cases[i].name), s.notes, s.indexMedian, s.indexWorst, s.textMedian, s.textWorst,
                        s.indexCpu, s.textCpu, s.memoryWorst);
        }
    }
    std::printf("budgets (in every run: index ready at most 1.5, search ready at most 3): %s\n",
                held ? "held" : "NOT held");
    return 0;
}

} // namespace VaultBench
