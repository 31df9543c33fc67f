// vault_bench <folder>: times opening the folder as an indexed vault (scan and index
// build), global search queries, the backlinks of a much-linked note and an index
// reload, and prints the peak memory. When rg is on PATH, prints `rg -c` over the
// folder and `rg -F -i -c <needle>` for each needle beside them.
//
// Budgets: indexed open within 2x `rg -c` (warm cache); a warm query faster than
// `rg -F -i -c`; backlinks under 5 ms. Make a vault with make_vault first.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

#include "settings/appsettings.h"
#include "vault/searchindex.h"
#include "vault/vaultscanservice.h"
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

void row(const char* what, double ms, const QString& note = {})
{
    if (ms < 0)
        std::printf("  %-44s %12s  %s\n", what, "failed", qPrintable(note));
    else
        std::printf("  %-44s %9.2f ms  %s\n", what, ms, qPrintable(note));
}

} // namespace

int main(int argc, char** argv)
{
    // Settings and stored records of this run go to a folder of its own.
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vault_bench <folder>\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath();
    const QString rg = QStandardPaths::findExecutable(u"rg"_qs);
    const QStringList needles{u"zephyrquill"_qs, u"lantern"_qs, u"übersicht"_qs, u"garden plan 12"_qs};
    constexpr int runs = 5;

    std::printf("vault: %s\n\n", qPrintable(folder));

    // --- Opening: scan alone, then scan and index build, each from nothing.
    const VaultDescriptor vault = VaultDescriptor::from(folder, VaultEnumerationMode::indexedVault);
    qsizetype notes = 0;
    const QStringList skipList = AppSettings::shared().vaultScanSkipFolders();
    const QSet<QString> skip(skipList.begin(), skipList.end());
    const double scanTime = medianOf(runs, [&] {
        notes = VaultScanService::shared()
                    .scan(vault, AppSettings::shared().vaultScanFileCap(), skip, {}, CancelToken::create())
                    .result()
                    .refs.size();
    });
    std::vector<double> openTimes;
    std::unique_ptr<WorkspaceViewModel> model;
    for (int i = 0; i < runs; ++i) {
        model.reset();
        SearchIndex::shared().disable(); // an empty body cache, as after start
        model = std::make_unique<WorkspaceViewModel>();
        model->setActiveVault(vault);
        openTimes.push_back(millisecondsOf([&] {
            model->startIndexBuild();
            waitUntil([&] { return !model->indexBuildCancelToken(); });
        }));
    }
    const double openTime = median(openTimes);
    const double reloadTime = medianOf(runs, [&] {
        bool published = false;
        const auto connection =
            QObject::connect(model.get(), &WorkspaceViewModel::vaultNotesChanged, [&] { published = true; });
        model->reloadVaultIndex();
        waitUntil([&] { return published; });
        QObject::disconnect(connection);
    });

    std::printf("opening (%lld notes)\n", qlonglong(model->vaultNotes().size()));
    row("scan alone", scanTime, u"%1 notes found"_qs.arg(notes));
    row("scan + index build (open, empty caches)", openTime);
    row("reload (nothing changed)", reloadTime);
    const double rgCount = rg.isEmpty() ? -1 : timeRg(rg, {u"-c"_qs, u"-F"_qs, u"[["_qs, folder}, runs);
    if (!rg.isEmpty()) {
        row("rg -c -F '[[' <folder>", rgCount);
        std::printf("  open / rg -c = %.2f (budget: at most 2)\n", rgCount > 0 ? openTime / rgCount : 0.0);
    }

    // --- Search: queries of 3 or more characters use the text index, which is built in
    // the background once the vault is published; wait for it first. A query of two
    // characters reads every cached text, on several threads.
    std::printf("\nsearch (limit 100)\n");
    SearchIndex& index = SearchIndex::shared();
    bool textIndexReady = false;
    const double indexWait = millisecondsOf([&] { textIndexReady = index.waitForTextIndex(); });
    row("waiting for the text index after the open", indexWait, textIndexReady ? QString() : u"no text index"_qs);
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
    const auto hub = std::find_if(vaultNotes.begin(), vaultNotes.end(),
                                  [](const VaultNoteRef& note) { return note.relativePath == u"note-00000.md"; });
    if (hub == vaultNotes.end()) {
        std::printf("  no note-00000.md in the vault: not a make_vault vault\n");
    } else {
        auto document = MarkdownDocument::load(hub->absolutePath);
        if (!document) {
            std::printf("  cannot read %s\n", qPrintable(hub->absolutePath));
        } else {
            model->appendOrActivateTab(*document, *hub);
            qsizetype count = 0;
            const double fromIndex = medianOf(200, [&] { count = model->resolveBacklinks().size(); });
            row("resolveBacklinks() from the index", fromIndex, u"%1 backlinks (budget: under 5 ms)"_qs.arg(count));
            model->setVaultNotes(vaultNotes); // the same list, without its index
            const double fromFiles = medianOf(3, [&] { count = model->resolveBacklinks().size(); });
            row("the same by reading every note", fromFiles, u"%1 backlinks"_qs.arg(count));
        }
    }

    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak memory (ru_maxrss): %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    model.reset();
    return 0;
}
