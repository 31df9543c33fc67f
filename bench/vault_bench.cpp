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
#include "vaultbench_firstopen.h"
#include "vaultbench_measures.h"

using namespace VaultBench;

namespace {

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
