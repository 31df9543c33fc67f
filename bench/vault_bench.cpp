// vault_bench <folder>: times opening any folder of notes as an indexed vault (scan
// and index build), a reload in which nothing changed, global search queries and the
// backlinks of the note that most others link to, and prints the peak memory. Beside
// them, measured in the same run: `rg -c -F '[['` over the folder and `rg -F -i -c
// <needle>` for each needle (rg must be on PATH), and the notes' bytes.
//
// Budgets, as ratios: indexed open at most 1.5x `rg -c -F '[['` (warm cache); reload
// with nothing changed at most 0.5x that rg run; a warm query of 3 or more characters at
// most 0.05x `rg -F -i -c`; peak memory (above what the process held before opening)
// at most 2.5x the notes' bytes; backlinks of the most-linked note under 5 ms; the
// search ready (text index built) at most 3x rg, timed from the open call.
//
// The opening is timed twice: in this process, from nothing each time but with what
// earlier runs warmed (code run once, the allocator's memory, the thread pools), and as
// a first open in a fresh process: this program started again for each run
// (`vault_bench --first-open <folder>`, with a window and the sidebar's tree, offscreen
// unless QT_QPA_PLATFORM says otherwise), which times from the open call until the notes
// are published, the tree is painted and the text index is built, and which prints its
// peak memory above what it held before the open call. VAULT_BENCH_RUNS sets the runs of
// each (5); VAULT_BENCH_FRESH_ONLY=1 stops after the fresh processes.
//
// VAULT_BENCH_CAP=<notes> lifts the scan's file cap (20,000 notes, the program's
// default) for the measure only: the bench's settings live in a folder of their own.
//
// A real vault of any size, from real notes: `vault_bench --copy-notes <source> <target>
// <notes>` copies the notes (*.md) of source, with their folders, into target/copy0,
// target/copy1, ... until target holds that many notes (the last copy partly), and
// touches nothing in source. For example, the corpus copied until the vault holds 25,000
// notes:
//   vault_bench --copy-notes ../shared/corpora/dendron-vault /tmp/real25k 25000
//   VAULT_BENCH_CAP=30000 vault_bench /tmp/real25k

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTreeView>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "docsvault.h"
#include "realisticvault.h"
#include "panels/vaulttreemodel.h"
#include "panels/vaulttreeview.h"
#include "settings/appsettings.h"
#include "vault/allocatorarenas.h"
#include "vault/searchindex.h"
#include "vault/vaultscanservice.h"
#include "workspace/backlinkindex.h"
#include "workspace/vaultsession.h"
#include "workspace/workspaceviewmodel.h"

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double medianOf(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(millisecondsOf(work));
    return median(times);
}

// The processor time (user and system) that this process, or its ended children, used
// so far, in milliseconds.
double cpuMilliseconds(int who)
{
    struct rusage usage { };
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The page faults (minor and major) of this process so far.
double pageFaults()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

// Median wall time of rg with these arguments, after one run that warms the cache;
// negative when rg fails.
double timeRg(const QString& rg, const QStringList& arguments, int runs)
{
    bool failed = false;
    const auto once = [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(rg, arguments);
        // rg exits with 1 when nothing matched.
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1)
            failed = true;
    };
    once();
    const double time = medianOf(runs, once);
    return failed ? -1 : time;
}

void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The resident memory of the process now and at its peak, in bytes.
std::pair<qint64, qint64> residentMemory()
{
    QFile status(u"/proc/self/status"_qs);
    qint64 now = 0;
    qint64 peak = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            const auto kilobytes = [&line] { return line.simplified().split(' ').value(1).toLongLong() * 1024; };
            if (line.startsWith("VmRSS:"))
                now = kilobytes();
            else if (line.startsWith("VmHWM:"))
                peak = kilobytes();
        }
    }
    return {now, peak};
}

// Resets the peak of the resident memory to what the process holds now.
void resetPeakMemory()
{
    QFile clear(u"/proc/self/clear_refs"_qs);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The notes' bytes and the wikilink targets that the notes name most often (trimmed,
// lower-case), most frequent first, read here with no help from the program.
std::pair<qint64, QStringList> notesSurvey(const QString& folder)
{
    qint64 bytes = 0;
    QHash<QString, int> counts;
    QDirIterator it(folder, {u"*.md"_qs, u"*.MD"_qs, u"*.Md"_qs, u"*.mD"_qs}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        bytes += file.size();
        for (qsizetype at = text.indexOf(u"[["_qs); at >= 0; at = text.indexOf(u"[["_qs, at + 2)) {
            const qsizetype end = text.indexOf(u"]]"_qs, at + 2);
            if (end < 0)
                break;
            // A "#" before the end of the target makes it no link.
            QString target = text.sliced(at + 2, end - at - 2).section(u'|', 0, 0);
            target = target.trimmed().toLower();
            if (!target.isEmpty() && !target.contains(u'[') && !target.contains(u'#'))
                ++counts[target];
        }
    }
    QList<std::pair<int, QString>> ranked;
    for (auto entry = counts.cbegin(); entry != counts.cend(); ++entry)
        ranked.append({entry.value(), entry.key()});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QStringList best;
    for (qsizetype i = 0; i < ranked.size() && i < 50; ++i)
        best.append(ranked[i].second);
    return {bytes, best};
}

// The note that a link with this target (lower-case) names: by relative path without
// its extension or by file name (the names a note's backlinks are looked up under).
std::optional<VaultNoteRef> noteNamed(const QList<VaultNoteRef>& notes, const QString& target)
{
    for (const VaultNoteRef& note : notes) {
        const QString path = note.relativePath.chopped(3).toLower();
        if (path == target || path.section(u'/', -1) == target)
            return note;
    }
    return std::nullopt;
}

void row(const char* what, double ms, const QString& note = {})
{
    if (ms < 0)
        std::printf("  %-44s %12s  %s\n", what, "failed", qPrintable(note));
    else
        std::printf("  %-44s %9.2f ms  %s\n", what, ms, qPrintable(note));
}

// When the search's text index became ready, watched on a thread of its own that looks
// every 0.2 ms once armed (the index is built on threads of the search index; waiting for
// the build to end would count what it does after the index is in place). Each look takes
// the search index's lock, which the open's readers take too: a watch armed from the
// start woke 5,000 times a second and held them back, so it is armed when the notes are
// published, before which no text index is built.
class TextIndexWatch {
public:
    // Watches from arm(); the times are from timer's start.
    explicit TextIndexWatch(const QElapsedTimer& timer)
        : m_thread([this, &timer] {
            {
                std::unique_lock lock(m_armMutex);
                m_armCondition.wait(lock, [this] { return m_armed || m_stop.load(); });
            }
            while (!m_stop.load()) {
                if (SearchIndex::shared().hasTextIndex()) {
                    m_ready.store(timer.nsecsElapsed());
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        })
    {
    }
    ~TextIndexWatch()
    {
        m_stop.store(true);
        arm();
        m_thread.join();
    }
    void arm()
    {
        {
            const std::lock_guard lock(m_armMutex);
            m_armed = true;
        }
        m_armCondition.notify_one();
    }
    // Waits for the index; milliseconds from the timer's start, negative without one.
    double waitForReady()
    {
        arm();
        SearchIndex::shared().waitForTextIndex();
        if (SearchIndex::shared().hasTextIndex()) {
            while (m_ready.load() < 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        m_stop.store(true);
        return double(m_ready.load()) / 1e6;
    }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_ready = -1;
    std::mutex m_armMutex;
    std::condition_variable m_armCondition;
    bool m_armed = false;
    std::thread m_thread;
};

// --- A first open in a fresh process

// What one first open in a fresh process took, each from the open call, in milliseconds.
struct FirstOpen {
    double index = -1; // the notes published (scan, index build, backlinks' data)
    double tree = -1; // the sidebar's tree built and painted
    double text = -1; // the search's text index ready
    double cpu = -1; // processor time of the process from the open call to the last of these
    double indexCpu = -1; // the same until the notes were published
    double peakAbove = -1; // peak resident memory above what the process held before the open call, bytes
    double maxResident = -1; // peak resident memory of the whole process, bytes
    double indexFaults = -1; // page faults of the process from the open call until the notes were published
};

// The child's side: opens the folder once, as the program does when the user picks it,
// with the sidebar's tree shown in a window, and prints the times as one line.
int runFirstOpen(const QString& folder)
{
    // For telling what a fresh process pays from what any open costs: the same folder
    // opened once before, untimed, in a window of its own that is gone before the timed
    // open (VAULT_BENCH_OPEN_TWICE=1; the line printed is the second open's).
    if (qEnvironmentVariableIsSet("VAULT_BENCH_OPEN_TWICE")) {
        {
            WorkspaceViewModel before;
            VaultTreeView beforeView(&before);
            beforeView.resize(280, 900);
            beforeView.show();
            before.openVault(folder, VaultEnumerationMode::indexedVault);
            while (before.vaultNotes().isEmpty() || before.indexBuildCancelToken())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            SearchIndex::shared().waitForTextIndex();
            QThreadPool::globalInstance()->waitForDone(5000);
        }
        SearchIndex::shared().disable(); // an empty body cache, as after start
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone(5000);
    }
    WorkspaceViewModel model;
    VaultTreeView view(&model);
    view.resize(280, 900);
    view.show();
    QCoreApplication::processEvents();

    FirstOpen times;
    QElapsedTimer timer;
    const auto now = [&timer] { return double(timer.nsecsElapsed()) / 1e6; };
    double cpuBefore = 0;
    double faultsBefore = 0;
    std::optional<TextIndexWatch> textIndex;
    QObject::connect(&model, &WorkspaceViewModel::vaultNotesChanged, [&] {
        if (times.index < 0 && !model.vaultNotes().isEmpty()) {
            times.index = now();
            times.indexCpu = cpuMilliseconds(RUSAGE_SELF) - cpuBefore;
            times.indexFaults = pageFaults() - faultsBefore;
            textIndex->arm();
        }
    });
    QObject::connect(view.model(), &QAbstractItemModel::modelReset, [&] {
        if (times.tree >= 0 || view.model()->itemCount() == 0)
            return;
        // Painted as the window would paint it on the event loop's next turn.
        QMetaObject::invokeMethod(
            &view,
            [&] {
                view.treeView()->viewport()->repaint();
                times.tree = now();
            },
            Qt::QueuedConnection);
    });
    const qint64 residentBefore = residentMemory().first;
    resetPeakMemory();
    cpuBefore = cpuMilliseconds(RUSAGE_SELF);
    faultsBefore = pageFaults();
    timer.start();
    textIndex.emplace(timer);
    model.openVault(folder, VaultEnumerationMode::indexedVault);
    QElapsedTimer limit;
    limit.start();
    while ((times.index < 0 || times.tree < 0) && limit.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    times.text = textIndex->waitForReady();
    times.cpu = cpuMilliseconds(RUSAGE_SELF) - cpuBefore;
    const qint64 peak = residentMemory().second;
    times.peakAbove = double(peak - residentBefore);
    times.maxResident = double(peak);
    std::printf("first-open %.3f %.3f %.3f %.3f %lld %.0f %.0f %.3f %.0f\n", times.index, times.tree, times.text,
                times.cpu, qlonglong(model.vaultNotes().size()), times.peakAbove, times.maxResident, times.indexCpu,
                times.indexFaults);
    return times.index >= 0 && times.tree >= 0 && times.text >= 0 ? 0 : 1;
}


// The system's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
QString loadAverages()
{
    QFile file(u"/proc/loadavg"_qs);
    if (!file.open(QIODevice::ReadOnly))
        return u"unknown"_qs;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2]) : u"unknown"_qs;
}

// The bytes of the notes (*.md in any letter case) below folder.
qint64 notesBytesOf(const QString& folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().endsWith(u".md"_qs, Qt::CaseInsensitive))
            bytes += it.fileInfo().size();
    }
    return bytes;
}

// Copies the notes (*.md in any letter case) of source, with the folders that hold them,
// into target/copy0, target/copy1, ... until target holds count notes; source is only
// read. Gives the number of notes copied, or -1 on an error (said on stderr).
qint64 copyNotes(const QString& source, const QString& target, qint64 count)
{
    QStringList notes;
    QDirIterator it(source, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().endsWith(u".md"_qs, Qt::CaseInsensitive))
            notes.append(QDir(source).relativeFilePath(path));
    }
    std::sort(notes.begin(), notes.end());
    if (notes.isEmpty()) {
        std::fprintf(stderr, "vault_bench: no notes in %s\n", qPrintable(source));
        return -1;
    }
    if (QDir(target).exists() && !QDir(target).isEmpty()) {
        std::fprintf(stderr, "vault_bench: %s is not empty\n", qPrintable(target));
        return -1;
    }
    qint64 copied = 0;
    for (int copy = 0; copied < count; ++copy) {
        const QDir into(QDir(target).filePath(u"copy%1"_qs.arg(copy)));
        for (const QString& note : std::as_const(notes)) {
            if (copied >= count)
                break;
            const QString to = into.filePath(note);
            if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::copy(QDir(source).filePath(note), to)) {
                std::fprintf(stderr, "vault_bench: cannot copy %s to %s\n", qPrintable(note), qPrintable(to));
                return -1;
            }
            ++copied;
        }
    }
    return copied;
}

// The scan's file cap for this run: VAULT_BENCH_CAP when set, else the program's default.
void applyBenchCap()
{
    bool ok = false;
    const qint64 cap = qEnvironmentVariable("VAULT_BENCH_CAP").toLongLong(&ok);
    if (ok && cap > 0)
        AppSettings::shared().setVaultScanFileCap(cap);
}

// The first open of folder in `runs` fresh processes, each followed by rg, so that each
// ratio compares times taken under the same load: prints a line per run and the medians
// and worst ratios, and gives them.
struct FreshSummary {
    qlonglong notes = 0;
    double indexMedian = -1, indexWorst = -1, textMedian = -1, textWorst = -1, memoryWorst = -1;
    double indexCpu = -1, textCpu = -1; // processor time / rg's, medians
};

FreshSummary freshOpens(const QString& folder, int runs, const QString& rg)
{
    FreshSummary summary;
    const qint64 freshNotesBytes = notesBytesOf(folder);
    const QStringList rgCountArguments{u"-c"_qs, u"-F"_qs, u"[["_qs, folder};
    if (!rg.isEmpty())
        timeRg(rg, rgCountArguments, 1); // warms the cache
    {
        std::vector<double> index, tree, text, cpu, rgFresh, indexRatios, treeRatios, textRatios, memoryRatios;
        // Processor time (all threads) from the open call against rg's: on a machine that
        // other work keeps busy, what each side asks of the processors, whatever share it got.
        std::vector<double> indexCpuRatios, textCpuRatios;
        qlonglong freshNotes = 0;
        for (int i = 0; i < runs; ++i) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {u"--first-open"_qs, folder});
            FirstOpen times;
            if (child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) {
                const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
                if (fields.size() == 10 && fields[0] == "first-open") {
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
            const double memoryRatio = freshNotesBytes > 0 ? times.peakAbove / double(freshNotesBytes) : 0.0;
            memoryRatios.push_back(memoryRatio);
            double rgTime = -1;
            double rgCpu = -1;
            if (!rg.isEmpty()) {
                const double rgCpuBefore = cpuMilliseconds(RUSAGE_CHILDREN);
                rgTime = timeRg(rg, rgCountArguments, 1);
                // timeRg runs rg twice: once to warm the cache, once timed.
                rgCpu = (cpuMilliseconds(RUSAGE_CHILDREN) - rgCpuBefore) / 2;
                rgFresh.push_back(rgTime);
                if (rgCpu > 0) {
                    indexCpuRatios.push_back(times.indexCpu / rgCpu);
                    textCpuRatios.push_back(times.cpu / rgCpu);
                }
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

// The first open in fresh processes of the shared corpus, of 6,280 distinct generated
// notes shaped like a real translated docs vault (realisticvault.h), and of the real
// multilingual notes of bench/data made into vaults of 6,000 and 25,000 notes (in a
// temporary folder), each with its ratios to rg, and a table of them all at the end.
int firstOpenSuite()
{
    const QString rg = QStandardPaths::findExecutable(u"rg"_qs);
    if (rg.isEmpty()) {
        std::printf("rg is not on PATH: no ratios to measure\n");
        return 1;
    }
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
    QTemporaryDir made;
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
        if (RealisticVault::write(folder, notes) != notes)
            cases.push_back({name, {}, u"skipped: the vault could not be made in %1"_qs.arg(folder)});
        else
            cases.push_back({name, folder, {}});
    }
    for (const qint64 notes : {6000, 25000}) {
        const QString name = u"real multilingual docs, %1 notes"_qs.arg(notes);
        const QString folder = made.filePath(u"docs%1"_qs.arg(notes));
        if (!QFileInfo(docs).isDir())
            cases.push_back({name, {}, u"skipped: the real notes are missing (%1)"_qs.arg(docs)});
        else if (DocsVault::write(docs, folder, notes) != notes)
            cases.push_back({name, {}, u"skipped: the vault could not be made in %1"_qs.arg(folder)});
        else
            cases.push_back({name, folder, {}});
    }
    std::printf("first open in fresh processes, %d runs each; load averages at the start: %s\n\n", runs,
                qPrintable(loadAverages()));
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
    bool held = true;
    for (size_t i = 0; i < cases.size(); ++i) {
        const FreshSummary& s = summaries[i];
        if (!cases[i].skipped.isEmpty()) {
            std::printf("%-36s %s\n", qPrintable(cases[i].name), qPrintable(cases[i].skipped));
        } else if (s.indexWorst < 0) {
            std::printf("%-36s the first open failed\n", qPrintable(cases[i].name));
            held = false;
        } else {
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

} // namespace

int main(int argc, char** argv)
{
    // The allocator as the program's main() sets it up.
    AllocatorArenas::apply();
    // Settings and stored records of this run go to a folder of its own.
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.filePath(u"config"_qs)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(configuration.filePath(u"data"_qs)));
    if (argc == 3 && qstrcmp(argv[1], "--first-open") == 0) {
        // The child: a process of its own for one first open, with a window as the
        // program has one.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        applyBenchCap();
        return runFirstOpen(QDir(QString::fromLocal8Bit(argv[2])).absolutePath());
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == u"--copy-notes") {
        bool ok = false;
        const qint64 count = args[4].toLongLong(&ok);
        if (!ok || count <= 0) {
            std::fprintf(stderr, "vault_bench: the number of notes must be a positive whole number\n");
            return 2;
        }
        const qint64 copied = copyNotes(QDir(args[2]).absolutePath(), QDir(args[3]).absolutePath(), count);
        if (copied < 0)
            return 1;
        std::printf("%lld notes copied into %s (%.1f MB)\n", qlonglong(copied), qPrintable(args[3]),
                    double(notesBytesOf(args[3])) / 1e6);
        return 0;
    }
    if (args.size() == 2 && args[1] == u"--first-open-suite")
        return firstOpenSuite();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vault_bench <folder>\n"
                             "       vault_bench --first-open-suite\n"
                             "       vault_bench --copy-notes <source> <target> <notes>\n");
        return 2;
    }
    applyBenchCap();
    const QString folder = QDir(args[1]).absolutePath();
    const QString rg = QStandardPaths::findExecutable(u"rg"_qs);
    const QStringList needles{u"zephyrquill"_qs, u"lantern"_qs, u"übersicht"_qs, u"garden plan 12"_qs};
    // Runs of each timing; the median counts.
    const int runs = qMax(
        1, qEnvironmentVariableIntValue("VAULT_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("VAULT_BENCH_RUNS") : 5);

    std::printf("vault: %s (%.1f MB of notes; scan cap %lld notes)\nload averages at the start: %s\n\n",
                qPrintable(folder), double(notesBytesOf(folder)) / 1e6,
                qlonglong(AppSettings::shared().vaultScanFileCap()), qPrintable(loadAverages()));

    // --- A first open in a fresh process: this program started again for each run,
    // each followed by rg, so that each ratio compares times taken under the same load.
    freshOpens(folder, runs, rg);
    const QStringList rgCountArguments{u"-c"_qs, u"-F"_qs, u"[["_qs, folder};
    std::printf("load averages after the fresh processes: %s\n\n", qPrintable(loadAverages()));
    // For measuring the first open alone.
    if (qEnvironmentVariableIsSet("VAULT_BENCH_FRESH_ONLY"))
        return 0;

    // A window's model exists before it opens a vault: what the process holds with one is
    // the baseline; the survey's own memory counts as the vault's.
    std::unique_ptr<WorkspaceViewModel> model = std::make_unique<WorkspaceViewModel>();
    const qint64 memoryBefore = residentMemory().first;
    resetPeakMemory();
    const auto [notesBytes, mostLinked] = notesSurvey(folder);

    // --- Opening: scan and index build from nothing, reload, and the scan alone.
    const VaultDescriptor vault = VaultDescriptor::from(folder, VaultEnumerationMode::indexedVault);
    qsizetype notes = 0;
    const QStringList skipList = AppSettings::shared().vaultScanSkipFolders();
    const QSet<QString> skip(skipList.begin(), skipList.end());
    // Each run opens the vault from nothing, reloads it with nothing changed and runs rg
    // once, one right after the other, so that the ratios compare times taken under the
    // same load; the medians of the times and of the ratios are printed.
    std::vector<double> openTimes;
    std::vector<double> reloadTimes;
    std::vector<double> rgTimes;
    std::vector<double> openRatios;
    std::vector<double> openCpu;
    std::vector<double> reloadCpu;
    std::vector<double> rgCpu;
    std::vector<double> reloadRatios;
    std::vector<double> textTimes;
    std::vector<double> textRatios;
    // The peak of the first opening and reload, as in a process that opens the vault once;
    // later runs may find memory that earlier ones left to the allocator.
    qint64 peakAfterOpen = 0;
    for (int i = 0; i < runs; ++i) {
        if (i > 0) {
            model.reset();
            SearchIndex::shared().disable(); // an empty body cache, as after start
            model = std::make_unique<WorkspaceViewModel>();
        }
        model->setActiveVault(vault);
        const double cpuBeforeOpen = cpuMilliseconds(RUSAGE_SELF);
        QElapsedTimer openTimer;
        openTimer.start();
        TextIndexWatch textIndex(openTimer);
        model->startIndexBuild();
        waitUntil([&] { return !model->indexBuildCancelToken(); });
        const double open = double(openTimer.nsecsElapsed()) / 1e6;
        textIndex.arm();
        openCpu.push_back(cpuMilliseconds(RUSAGE_SELF) - cpuBeforeOpen);
        // The text index is built in the background after each open: the search is ready
        // once it is, timed from the open call. Waiting for it here also keeps it from
        // sharing the machine with the reload and rg timed next.
        textTimes.push_back(textIndex.waitForReady());
        // After a first open the backlink lookup is made once the text index is built,
        // and the links of much-linked notes are resolved ahead after it: the reload is
        // timed once that work of the open is done as well.
        waitUntil([&] { return model->vaultSession().backlinksAnswerAtOnce(); });
        QThreadPool::globalInstance()->waitForDone(5000);
        const double cpuBeforeReload = cpuMilliseconds(RUSAGE_SELF);
        const double reload = millisecondsOf([&] {
            bool published = false;
            const auto connection =
                QObject::connect(model.get(), &WorkspaceViewModel::vaultNotesChanged, [&] { published = true; });
            model->reloadVaultIndex();
            waitUntil([&] { return published; });
            QObject::disconnect(connection);
        });
        reloadCpu.push_back(cpuMilliseconds(RUSAGE_SELF) - cpuBeforeReload);
        if (i == 0)
            peakAfterOpen = residentMemory().second;
        openTimes.push_back(open);
        reloadTimes.push_back(reload);
        if (!rg.isEmpty()) {
            const double cpuBeforeRg = cpuMilliseconds(RUSAGE_CHILDREN);
            const double rgTime = timeRg(rg, rgCountArguments, 1);
            // timeRg runs rg twice: once to warm the cache, once timed.
            rgCpu.push_back((cpuMilliseconds(RUSAGE_CHILDREN) - cpuBeforeRg) / 2);
            rgTimes.push_back(rgTime);
            if (rgTime > 0) {
                openRatios.push_back(open / rgTime);
                textRatios.push_back(textTimes.back() / rgTime);
                reloadRatios.push_back(reload / rgTime);
            }
        }
    }

    // For profiling the opening alone.
    if (qEnvironmentVariableIsSet("VAULT_BENCH_OPEN_ONLY"))
        return 0;
    const double scanTime = medianOf(runs, [&] {
        notes = VaultScanService::shared()
                    .scan(vault, AppSettings::shared().vaultScanFileCap(), skip, {}, CancelToken::create())
                    .result()
                    .refs.size();
    });
    std::printf("opening (%lld notes, %.1f MB; medians of %d runs)\n", qlonglong(model->vaultNotes().size()),
                double(notesBytes) / 1e6, runs);
    row("scan alone", scanTime, u"%1 notes found"_qs.arg(notes));
    row("scan + index build (open, empty caches)", median(openTimes));
    row("search ready (text index), from the open call", median(textTimes));
    row("reload (nothing changed)", median(reloadTimes));
    if (rg.isEmpty()) {
        std::printf("  rg is not on PATH: no ratios\n");
    } else {
        row("rg -c -F '[[' <folder>", median(rgTimes));
        std::printf("  open / rg -c = %.2f (budget: at most 1.5)\n", median(openRatios));
        std::printf("  search ready / rg -c = %.2f (budget: at most 3)\n", median(textRatios));
        std::printf("  reload / rg -c = %.2f (budget: at most 0.5)\n", median(reloadRatios));
        std::printf("  processor time (user + system): open %.1f ms, reload %.1f ms, rg -c %.1f ms\n", median(openCpu),
                    median(reloadCpu), median(rgCpu));
    }
    std::printf("  peak memory of the first opening / notes' bytes = %.2f (budget: at most 2.5; %.1f MB above the "
                "%.1f MB held before)\n",
                notesBytes > 0 ? double(peakAfterOpen - memoryBefore) / double(notesBytes) : 0.0,
                double(peakAfterOpen - memoryBefore) / 1e6, double(memoryBefore) / 1e6);

    // --- Search: queries of 3 or more characters use the text index, which each run of
    // the opening waited for (timed there).
    std::printf("\nsearch (limit 100)\n");
    SearchIndex& index = SearchIndex::shared();
    if (!index.hasTextIndex())
        std::printf("  no text index\n");
    // Besides the fixed needles, two that any vault holds: a common word and the title of
    // the note in the middle of the list; and one too short for the text index.
    const QList<VaultNoteRef> published = model->vaultNotes();
    QStringList searched = needles;
    searched << u"the"_qs;
    if (!published.isEmpty())
        searched << published[published.size() / 2].title;
    searched << u"la"_qs;
    std::vector<double> ratios;
    for (const QString& needle : std::as_const(searched)) {
        qsizetype hits = 0;
        const double first = millisecondsOf([&] { hits = index.query(needle, 100).size(); });
        const double warm = medianOf(21, [&] { index.query(needle, 100); });
        const QString label = u"\"%1\""_qs.arg(needle);
        row(qPrintable(label + u" first"_qs), first, u"%1 hits"_qs.arg(hits));
        row(qPrintable(label + u" warm"_qs), warm);
        if (!rg.isEmpty()) {
            const double rgTime = timeRg(rg, {u"-F"_qs, u"-i"_qs, u"-c"_qs, needle, folder}, runs);
            const bool indexed = needle.trimmed().size() >= 3;
            if (indexed && rgTime > 0)
                ratios.push_back(warm / rgTime);
            row(qPrintable(u"rg -F -i -c "_qs + label), rgTime,
                rgTime > 0 ? u"warm query / rg = %1%2"_qs.arg(warm / rgTime, 0, 'f', 4)
                                 .arg(indexed ? QString() : u" (too short for the text index)"_qs)
                           : QString());
        }
    }
    if (!ratios.empty())
        std::printf("  warm query (3+ characters) / rg -F -i -c = %.4f, the largest of %zu needles (budget: at most "
                    "0.05)\n",
                    *std::max_element(ratios.begin(), ratios.end()), ratios.size());

    // --- Backlinks of the note that most others link to.
    std::printf("\nbacklinks\n");
    const QList<VaultNoteRef> vaultNotes = model->vaultNotes();
    std::optional<VaultNoteRef> hub;
    for (const QString& target : mostLinked) {
        if ((hub = noteNamed(vaultNotes, target)))
            break;
    }
    if (!hub) {
        std::printf("  no note is named by any of the most frequent link targets\n");
    } else {
        auto document = MarkdownDocument::load(hub->absolutePath);
        if (!document) {
            std::printf("  cannot read %s\n", qPrintable(hub->absolutePath));
        } else {
            model->appendOrActivateTab(*document, *hub);
            qsizetype count = 0;
            const double fromIndex = medianOf(50, [&] { count = model->resolveBacklinks().size(); });
            row(qPrintable(u"resolveBacklinks() of "_qs + hub->relativePath), fromIndex,
                u"%1 backlinks (budget: under 5 ms)"_qs.arg(count));
            // A note's first query makes what later ones reuse: timed for the other most
            // linked notes, each asked once, as a note opened in a window would be. The
            // index resolves every link in the background once it is published (done
            // long before this point: the opening and the search above took seconds, as a
            // user's first click on a note would come a while after the vault opened);
            // what a query costs before that is timed too, on a fresh index of the same
            // links (for the other half of the notes), and what resolving costs on one
            // thread.
            const BacklinkIndex* const source = model->vaultSession().backlinkSource();
            const bool resolvedAhead = source && source->resolvedAhead();
            std::vector<double> firstQueries;
            std::vector<double> firstCpu; // processor time of all threads
            qsizetype firstCount = 0;
            std::vector<std::shared_ptr<MarkdownDocument>> others;
            for (const QString& target : mostLinked) {
                const std::optional<VaultNoteRef> other = noteNamed(vaultNotes, target);
                if (!other || other->absolutePath == hub->absolutePath)
                    continue;
                auto otherDocument = MarkdownDocument::load(other->absolutePath);
                if (!otherDocument)
                    continue;
                const std::shared_ptr<MarkdownDocument> shared = *otherDocument;
                // Every other note asked of the index, the rest of a fresh one below: a
                // note's links asked for once are in the processor's caches the second time.
                if (others.size() < firstQueries.size())
                    others.push_back(shared);
                else
                {
                    const double cpuBefore = cpuMilliseconds(RUSAGE_SELF);
                    firstQueries.push_back(millisecondsOf([&] { firstCount = model->backlinksOf(shared).size(); }));
                    firstCpu.push_back(cpuMilliseconds(RUSAGE_SELF) - cpuBefore);
                }
                if (others.size() == 10)
                    break;
            }
            if (!firstQueries.empty())
                row("first query of another most-linked note", median(firstQueries),
                    u"median of %1 notes, slowest %2 ms, processor time %3 ms (the last: %4 backlinks; links "
                    "resolved ahead: %5)"_qs.arg(firstQueries.size())
                        .arg(*std::max_element(firstQueries.begin(), firstQueries.end()), 0, 'f', 2)
                        .arg(median(firstCpu), 0, 'f', 2)
                        .arg(firstCount)
                        .arg(resolvedAhead ? u"yes"_qs : u"no"_qs));
            if (source && !others.empty()) {
                // The same first queries on a fresh index of the same notes and links,
                // whose lookup is made but whose links are not resolved ahead.
                std::vector<double> coldQueries;
                std::vector<double> coldCpu;
                qsizetype differing = 0;
                {
                    const BacklinkIndex cold(source->notes(), source->links());
                    cold.prepareLookup();
                    const std::shared_ptr<const LinkResolver> resolver = cold.resolver();
                    for (const auto& other : others) {
                        const std::optional<qsizetype> named = resolver->indexOfPath(*other->fileURL());
                        if (!named)
                            continue;
                        const QSet<QString> keys = resolver->keysOf(*named);
                        QList<BacklinkItem> items;
                        const double cpuBefore = cpuMilliseconds(RUSAGE_SELF);
                        coldQueries.push_back(
                            millisecondsOf([&] { items = cold.backlinksNaming(keys, named, other->fileURL()); }));
                        coldCpu.push_back(cpuMilliseconds(RUSAGE_SELF) - cpuBefore);
                        if (items != model->backlinksOf(other))
                            ++differing;
                    }
                }
                if (!coldQueries.empty())
                    row("the same, links not resolved ahead", median(coldQueries),
                        u"median of %1 notes, slowest %2 ms, processor time %3 ms; %4"_qs.arg(coldQueries.size())
                            .arg(*std::max_element(coldQueries.begin(), coldQueries.end()), 0, 'f', 2)
                            .arg(median(coldCpu), 0, 'f', 2)
                            .arg(differing == 0 ? u"identical items"_qs : u"%1 DIFFERENT"_qs.arg(differing)));
                const BacklinkIndex cold(source->notes(), source->links());
                cold.prepareLookup();
                const double resolving = millisecondsOf([&] { cold.resolveAll(); });
                row("resolving much-linked notes' links ahead", resolving,
                    u"on one thread; in the background after the notes are published and the lookup made"_qs);
            }
            const QList<BacklinkItem> indexed = model->resolveBacklinks();
            model->setVaultNotes(vaultNotes); // the same list, without its index
            QList<BacklinkItem> read;
            const double fromFiles = medianOf(3, [&] { read = model->resolveBacklinks(); });
            row("the same by reading every note", fromFiles,
                u"%1 backlinks, %2"_qs.arg(read.size()).arg(read == indexed ? u"identical"_qs : u"DIFFERENT"_qs));
        }
    }

    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak memory (ru_maxrss): %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    model.reset();
    return 0;
}
