// watcher_bench: times opening a vault in lazy mode on a tree of about 30,000 folders
// against the same on a tree of 10 folders, in one run: the time until the open returns
// to the event loop, until the root folder is listed, and until the file-system watcher
// has watched every folder (which it does in the background).
//
// Budget: the large tree returns to the event loop within one 16 ms frame of the small
// one; the difference and the ratio are printed.
//
// Then, on a generated indexed vault of 10,000 notes, renaming a note that 500 notes
// link to: the time until the rename returns to the event loop, the longest pause of
// the event loop while the links are rewritten, and the time until they are; the longest
// pause from the return until the watcher's events of the written files are handled;
// and how many notes the rewrite read.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "workspace/workspaceviewmodel.h"

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs the event loop until done, looking every millisecond (without spinning, which
// would take a core from the work it waits for).
void waitUntil(const std::function<bool()>& done)
{
    QTimer tick;
    tick.start(1);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool makeFolder(const QByteArray& path)
{
    return ::mkdir(path.constData(), 0755) == 0 || errno == EEXIST;
}

bool makeNote(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::WriteOnly) && file.write("# Note\n") > 0;
}

// top folders, each with middle folders, each with leaf folders; a note in each top
// folder and one at the root. Returns the number of folders, or -1.
int makeTree(const QString& root, int top, int middle, int leaf)
{
    const QByteArray base = QFile::encodeName(root);
    if (!makeFolder(base) || !makeNote(base + "/Start.md"))
        return -1;
    int folders = 0;
    for (int t = 0; t < top; ++t) {
        const QByteArray a = base + "/Area " + QByteArray::number(t);
        if (!makeFolder(a) || !makeNote(a + "/Overview.md"))
            return -1;
        ++folders;
        for (int m = 0; m < middle; ++m) {
            const QByteArray b = a + "/Part " + QByteArray::number(m);
            if (!makeFolder(b))
                return -1;
            ++folders;
            for (int l = 0; l < leaf; ++l) {
                if (!makeFolder(b + "/Item " + QByteArray::number(l)))
                    return -1;
                ++folders;
            }
        }
    }
    return folders;
}

struct Times {
    std::vector<double> open; // until openVault returns
    std::vector<double> listed; // until the root's entries are in the tree
    std::vector<double> watched; // until every folder is watched
};

void openOnce(const QString& folder, Times& times)
{
    auto model = std::make_unique<WorkspaceViewModel>();
    QElapsedTimer timer;
    timer.start();
    model->openVault(folder, VaultEnumerationMode::lazyTree);
    times.open.push_back(double(timer.nsecsElapsed()) / 1e6);
    waitUntil([&] {
        const auto& root = model->lazyTreeRoot();
        return root && root->children && !root->isLoading;
    });
    times.listed.push_back(double(timer.nsecsElapsed()) / 1e6);
    waitUntil([&] { return !model->fsWatcher() || !model->fsWatcher()->isAddingWatches(); });
    times.watched.push_back(double(timer.nsecsElapsed()) / 1e6);
}

// 10,000 notes in 100 folders, each about 1 KB with three links; every 20th links to
// "Hub" as well. Returns the path of the hub note, or an empty text.
QString makeIndexedVault(const QString& root)
{
    const QByteArray base = QFile::encodeName(root);
    if (!makeFolder(base))
        return {};
    const QByteArray filler = QByteArray(900, 'x').replace(70, 1, "\n");
    for (int i = 0; i < 10000; ++i) {
        const QByteArray folder = base + "/Area " + QByteArray::number(i % 100);
        if (i < 100 && !makeFolder(folder))
            return {};
        QFile file(QFile::decodeName(folder + "/Note " + QByteArray::number(i) + ".md"));
        QByteArray text = "# Note " + QByteArray::number(i) + "\n\nSee [[Note "
            + QByteArray::number((i * 7 + 1) % 10000) + "]] and [[Note " + QByteArray::number((i * 13 + 5) % 10000)
            + "|that one]].\n" + filler + "\n";
        if (i % 20 == 0)
            text += "Back to [[Hub]].\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return {};
    }
    QFile hub(QFile::decodeName(base + "/Hub.md"));
    if (!hub.open(QIODevice::WriteOnly) || hub.write("# Hub\n") <= 0)
        return {};
    return root + u"/Hub.md"_qs;
}

std::optional<VaultNoteRef> noteAt(const WorkspaceViewModel& model, const QString& path)
{
    for (const VaultNoteRef& note : model.vaultNotes()) {
        if (note.absolutePath == path)
            return note;
    }
    return std::nullopt;
}

struct RenameTimes {
    std::vector<double> returned; // until renameNote returns
    std::vector<double> longestPause; // of the event loop while links are rewritten
    std::vector<double> rewritten; // until every link is rewritten
    // Of the event loop from the return of renameNote until the links are rewritten and
    // the watcher's events of the written files are handled (with their reload).
    std::vector<double> longestPauseAfter;
    std::vector<double> notesRead; // by the rewrite
};

// Waits about twice the watcher's latency, so that the events of every file written
// so far are delivered and handled; gives the longest pause of the event loop then.
double settle(QElapsedTimer& timer, qint64& last)
{
    const qint64 end = timer.nsecsElapsed() + qint64(2 * VaultFSEventWatcher::latencyMilliseconds + 200) * 1000000;
    double longest = 0;
    waitUntil([&] {
        const qint64 now = timer.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e6);
        last = now;
        return now >= end;
    });
    return longest;
}

// Renames the note at from to name and waits until its links are rewritten and the
// index shows the note at to.
bool renameOnce(WorkspaceViewModel& model, const QString& from, const QString& name, const QString& to,
                RenameTimes& times)
{
    const std::optional<VaultNoteRef> note = noteAt(model, from);
    if (!note)
        return false;
    std::atomic<int> read = 0;
    VaultFileOperations::setNoteReadHookForTesting([&read](const QString&) { ++read; });
    QElapsedTimer timer;
    timer.start();
    model.renameNote(*note, name);
    times.returned.push_back(double(timer.nsecsElapsed()) / 1e6);
    double longest = 0;
    qint64 last = timer.nsecsElapsed();
    waitUntil([&] {
        const qint64 now = timer.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e6);
        last = now;
        return !model.vaultFileOperations().isRewritingLinks();
    });
    times.rewritten.push_back(double(timer.nsecsElapsed()) / 1e6);
    times.longestPause.push_back(std::max(longest, times.returned.back()));
    VaultFileOperations::setNoteReadHookForTesting({});
    times.notesRead.push_back(double(read));
    waitUntil([&] {
        const qint64 now = timer.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e6);
        last = now;
        return noteAt(model, to).has_value();
    });
    times.longestPauseAfter.push_back(std::max(longest, settle(timer, last)));
    return true;
}

void row(const char* what, double small, double large)
{
    std::printf("  %-34s %9.2f ms %11.2f ms %+10.2f ms %8.2fx\n", what, small, large, large - small,
                small > 0 ? large / small : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    // Settings and stored records of this run go to a folder of its own.
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    const QString small = data.filePath(u"small"_qs);
    const QString large = data.filePath(u"large"_qs);
    const int smallFolders = makeTree(small, 2, 2, 1); // 2 + 4 + 4
    const int largeFolders = makeTree(large, 30, 10, 99); // 30 + 300 + 29,700
    if (smallFolders < 0 || largeFolders < 0) {
        std::fprintf(stderr, "watcher_bench: could not make the trees in %s\n", qPrintable(data.path()));
        return 1;
    }
    constexpr int runs = 7;

    // One open of each first, so that both trees are in the cache.
    Times warm;
    openOnce(small, warm);
    openOnce(large, warm);
    Times smallTimes;
    Times largeTimes;
    for (int i = 0; i < runs; ++i) {
        openOnce(small, smallTimes);
        openOnce(large, largeTimes);
    }

    std::printf("Lazy open, median of %d runs: %d folders against %d folders\n\n", runs, smallFolders, largeFolders);
    std::printf("  %-34s %12s %14s %13s %9s\n", "", "small", "large", "difference", "ratio");
    row("open returns to the event loop", median(smallTimes.open), median(largeTimes.open));
    row("root folder listed", median(smallTimes.listed), median(largeTimes.listed));
    row("every folder watched (background)", median(smallTimes.watched), median(largeTimes.watched));
    const double difference = median(largeTimes.open) - median(smallTimes.open);
    std::printf("\nBudget: the large tree's open returns within 16 ms of the small one's: %.2f ms, %s\n", difference,
                difference <= 16.0 ? "met" : "NOT met");

    // --- Renaming a much-linked note in an indexed vault.
    const QString notes = data.filePath(u"notes"_qs);
    const QString hub = makeIndexedVault(notes);
    if (hub.isEmpty()) {
        std::fprintf(stderr, "watcher_bench: could not make the notes in %s\n", qPrintable(notes));
        return 1;
    }
    WorkspaceViewModel model;
    model.openVault(notes, VaultEnumerationMode::indexedVault);
    waitUntil([&] { return !model.indexBuildCancelToken() && noteAt(model, hub).has_value(); });
    RenameTimes renames;
    const QString other = notes + u"/Hub renamed.md"_qs;
    for (int i = 0; i < runs; ++i) {
        if (!renameOnce(model, hub, u"Hub renamed"_qs, other, renames)
            || !renameOnce(model, other, u"Hub"_qs, hub, renames)) {
            std::fprintf(stderr, "watcher_bench: the hub note was not found after a rename\n");
            return 1;
        }
    }
    // The index reload that every rename and every change on disk asks for, alone.
    std::vector<double> reloadPauses;
    for (int i = 0; i < runs; ++i) {
        bool published = false;
        const auto connection =
            QObject::connect(&model, &WorkspaceViewModel::vaultNotesChanged, [&] { published = true; });
        QElapsedTimer timer;
        timer.start();
        model.reloadVaultIndex();
        double longest = double(timer.nsecsElapsed()) / 1e6;
        qint64 last = timer.nsecsElapsed();
        waitUntil([&] {
            const qint64 now = timer.nsecsElapsed();
            longest = std::max(longest, double(now - last) / 1e6);
            last = now;
            return published;
        });
        QObject::disconnect(connection);
        reloadPauses.push_back(longest);
    }
    std::printf("\nRename of a note that 500 of 10,000 notes link to, median of %d renames:\n", 2 * runs);
    std::printf("  %-44s %9.2f ms\n", "rename returns to the event loop", median(renames.returned));
    std::printf("  %-44s %9.2f ms\n", "longest event-loop pause until links rewritten", median(renames.longestPause));
    std::printf("  %-44s %9.2f ms\n", "links rewritten", median(renames.rewritten));
    std::printf("  %-44s %9.2f ms\n", "longest pause after it returned, until the", median(renames.longestPauseAfter));
    std::printf("  %-44s\n", "  written files' events and reload are done");
    std::printf("  %-44s %9.0f\n", "notes read by the rewrite", median(renames.notesRead));
    std::printf("  %-44s %9.2f ms\n", "longest event-loop pause of an index reload", median(reloadPauses));
    return 0;
}
