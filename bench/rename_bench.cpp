// rename_bench: what the record of renames in progress costs a large rename. A folder of
// 3,000 notes, each linking to another by a path through the folder, is renamed back and
// forth in an indexed vault; every rename rewrites all 3,000 notes. For each rename: the
// time until its links are rewritten, the time spent writing and removing its record
// (RenameJournal), that time's share of the rename, how many writes that took, and the
// largest size the record reached.
//
// For comparison, the same batches kept the way earlier versions kept them: the whole
// record, read back and extended, written into the settings file for every batch.
//
// rename_bench [folder] [notes]: the vault and the state folder go to a new temporary
// folder inside folder (the system's temporary folder by default); the notes' file
// system is the one measured, as every note and every batch is flushed to disk.
//
// rename_bench --open-note [megabytes] [folder]: the window's longest wait while a note
// is renamed that an open note of that size (60 MB by default) links to 200 times, with
// another open note of a third of that size that links to nothing, against the longest
// wait of the same rename with no note open (the baseline, in the same run).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

#include "foundation/keyvaluestore.h"
#include "workspace/renamejournal.h"
#include "documents/markdowndocument.h"
#include "workspace/vaultfileoperations.h"
#include "workspace/workspaceviewmodel.h"

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs the event loop until done, looking every millisecond.
void waitUntil(const std::function<bool()>& done)
{
    QTimer tick;
    tick.start(1);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// notes notes in root/Projects, about 1 KB each, each linking to another by its path
// through the folder; and a note at the root.
bool makeVault(const QString& root, int notes)
{
    if (!QDir().mkpath(root + u"/Projects"_qs))
        return false;
    const QByteArray filler = QByteArray(800, 'x').replace(70, 1, "\n");
    for (int i = 0; i < notes; ++i) {
        QFile file(root + QStringLiteral("/Projects/Note %1.md").arg(i));
        const QByteArray text = "# Note " + QByteArray::number(i) + "\n\nSee [[Projects/Note "
            + QByteArray::number((i * 7 + 1) % notes) + "]] and [[Projects/Note "
            + QByteArray::number((i * 13 + 5) % notes) + "#Heading|that one]].\n" + filler + "\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
    }
    QFile start(root + u"/Start.md"_qs);
    return start.open(QIODevice::WriteOnly) && start.write("# Start\n") > 0;
}

struct Run {
    double total = 0; // ms until the links are rewritten
    double journal = 0; // ms spent in the record
    double writes = 0;
    double notesRead = 0;
};

// Renames the folder from to name and waits until its links are rewritten.
Run renameOnce(WorkspaceViewModel& model, const QString& from, const QString& name)
{
    std::atomic<int> read = 0;
    VaultFileOperations::setNoteReadHookForTesting([&read](const QString&) { ++read; });
    const RenameJournal::Costs before = RenameJournal::costs();
    QElapsedTimer timer;
    timer.start();
    model.renameFolder(from, name);
    waitUntil([&] { return !model.vaultFileOperations().isRewritingLinks(); });
    Run run;
    run.total = double(timer.nsecsElapsed()) / 1e6;
    const RenameJournal::Costs after = RenameJournal::costs();
    run.journal = double(after.nanoseconds - before.nanoseconds) / 1e6;
    run.writes = double(after.writes - before.writes);
    run.notesRead = read;
    VaultFileOperations::setNoteReadHookForTesting({});
    return run;
}

// The same batches kept as earlier versions kept them: the record of the vault's
// renames as one JSON value in the settings, read, extended by a batch and written back
// whole for every batch. The time, the writes and the largest record.
struct Earlier {
    double milliseconds = 0;
    int writes = 0;
    qint64 largest = 0;
    qint64 written = 0; // bytes
};
Earlier earlierRecord(const QString& root, int notes, int batch)
{
    KeyValueStore& store = KeyValueStore::shared();
    const QString key = RenameJournal::keyPrefix + root;
    const QString sum(64, u'c');
    QElapsedTimer timer;
    timer.start();
    Earlier earlier;
    const auto write = [&](const QJsonArray& entries) {
        const QByteArray value = QJsonDocument(entries).toJson(QJsonDocument::Compact);
        store.setData(key, value);
        ++earlier.writes;
        earlier.largest = std::max(earlier.largest, qint64(value.size()));
        earlier.written += value.size();
    };
    QJsonObject entry{{u"id"_qs, u"6A1F0C3E-0000-4000-8000-00000000000A"_qs},
                      {u"process"_qs, 1.0},
                      {u"kind"_qs, u"folder"_qs},
                      {u"from"_qs, u"Projects"_qs},
                      {u"to"_qs, u"Work"_qs},
                      {u"name"_qs, u"Projects"_qs},
                      {u"notes"_qs, QJsonObject()}};
    write(QJsonArray{entry});
    for (int done = 0; done < notes; done += batch) {
        QJsonArray entries = QJsonDocument::fromJson(*store.data(key)).array();
        QJsonObject each = entries.first().toObject();
        QJsonObject recorded = each.value(u"notes").toObject();
        for (int i = done; i < std::min(notes, done + batch); ++i)
            recorded.insert(QStringLiteral("Work/Note %1.md").arg(i), QJsonArray{sum, sum});
        each.insert(u"notes"_qs, recorded);
        entries.replace(0, each);
        write(entries);
    }
    store.remove(key);
    ++earlier.writes;
    earlier.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    return earlier;
}

// Runs `work`, then the event loop until done, and answers the longest time the event
// loop went without turning (ms): what the window would wait for.
double longestWait(const std::function<void()>& work, const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    QCoreApplication::processEvents();
    last = clock.nsecsElapsed();
    work();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return double(longest) / 1e6;
}

int openNoteBench(int argc, char** argv)
{
    const double megabytes = argc > 2 ? std::max(1.0, atof(argv[2])) : 60.0;
    const QString base = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::tempPath();
    QTemporaryDir work(base + u"/rename_bench-XXXXXX"_qs);
    if (!work.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(u"config"_qs)));
    qputenv("XDG_STATE_HOME", QFile::encodeName(work.filePath(u"state"_qs)));
    QCoreApplication app(argc, argv);
    const QString vault = QFileInfo(work.filePath(u"vault"_qs)).absoluteFilePath();
    QDir().mkpath(vault);
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(vault + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    // The large note: lines of prose, a link to the renamed note every size / 200 bytes.
    const qint64 size = qint64(megabytes * 1024 * 1024);
    const QByteArray line = "Some words of a line of prose in a long note, written out at length.\n";
    QByteArray big;
    big.reserve(size + 4096);
    const qint64 every = size / 200;
    qint64 nextLink = every / 2;
    while (big.size() < size) {
        big += line;
        if (big.size() >= nextLink) {
            big += "See [[alpha]] here and [[alpha|the first]] there.\n";
            nextLink += every;
        }
    }
    QByteArray other;
    while (other.size() < size / 3)
        other += line;
    if (!write(u"alpha.md"_qs, "# Alpha\n") || !write(u"gamma.md"_qs, "# Gamma\n") || !write(u"big.md"_qs, big)
        || !write(u"other.md"_qs, other) || !write(u"small.md"_qs, "Links to [[gamma]].\n")) {
        std::fprintf(stderr, "rename_bench: could not write the notes in %s\n", qPrintable(vault));
        return 1;
    }
    big.clear();
    other.clear();

    WorkspaceViewModel model;
    model.openVault(vault, VaultEnumerationMode::indexedVault);
    waitUntil([&] { return !model.indexBuildCancelToken() && model.vaultNotes().size() == 5; });
    const auto noteNamed = [&](const QString& relativePath) -> std::optional<VaultNoteRef> {
        for (const VaultNoteRef& note : model.vaultNotes())
            if (note.relativePath == relativePath)
                return note;
        return std::nullopt;
    };
    const auto rename = [&](const QString& from, const QString& to) {
        const std::optional<VaultNoteRef> note = noteNamed(from + u".md"_qs);
        if (!note)
            return -1.0;
        const double wait = longestWait(
            [&] { model.renameNote(*note, to); },
            [&] { return !model.vaultFileOperations().isRewritingLinks() && noteNamed(to + u".md"_qs).has_value(); });
        waitUntil([&] { return !model.indexBuildCancelToken(); });
        return wait;
    };
    // The baseline: the same renames with no note open.
    std::vector<double> baseline, open;
    constexpr int runs = 3;
    for (int i = 0; i < runs; ++i) {
        baseline.push_back(rename(u"alpha"_qs, u"beta"_qs));
        baseline.push_back(rename(u"beta"_qs, u"alpha"_qs));
    }
    for (const QString& name : {u"other.md"_qs, u"big.md"_qs}) {
        model.loadDocument(vault + u'/' + name);
        waitUntil([&] { return model.document() && model.document()->fileURL() == vault + u'/' + name; });
    }
    for (int i = 0; i < runs; ++i) {
        open.push_back(rename(u"alpha"_qs, u"beta"_qs));
        open.push_back(rename(u"beta"_qs, u"alpha"_qs));
    }
    const bool rewritten = model.document() && model.document()->content().count(u"[[alpha"_qs) == 400;
    if (std::any_of(open.cbegin(), open.cend(), [](double wait) { return wait < 0; }) || !rewritten) {
        std::fprintf(stderr, "rename_bench: the renames did not reach the open note\n");
        return 1;
    }
    const double longestOpen = *std::max_element(open.cbegin(), open.cend());
    const double longestBaseline = *std::max_element(baseline.cbegin(), baseline.cend());
    std::printf("Renaming a note that an open %.0f MB note links to 400 times (another open note of %.0f MB links "
                "to nothing), %d renames:\n",
                megabytes, megabytes / 3, 2 * runs);
    std::printf("  %-50s %10.2f ms (median %.2f ms)\n", "the window's longest wait", longestOpen, median(open));
    std::printf("  %-50s %10.2f ms (median %.2f ms)\n", "the same renames with no note open", longestBaseline,
                median(baseline));
    std::printf("  %-50s %10.2f\n", "ratio", longestBaseline > 0 ? longestOpen / longestBaseline : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--open-note") == 0)
        return openNoteBench(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int notes = argc > 2 ? std::max(1, atoi(argv[2])) : 3000;
    QTemporaryDir work(base + u"/rename_bench-XXXXXX"_qs);
    if (!work.isValid()) {
        std::fprintf(stderr, "rename_bench: no temporary folder in %s\n", qPrintable(base));
        return 1;
    }
    // Settings and records of this run go to folders of its own, on the notes' disk.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(u"config"_qs)));
    qputenv("XDG_STATE_HOME", QFile::encodeName(work.filePath(u"state"_qs)));
    QCoreApplication app(argc, argv);
    const QString vault = QFileInfo(work.filePath(u"vault"_qs)).absoluteFilePath();
    if (!makeVault(vault, notes)) {
        std::fprintf(stderr, "rename_bench: could not make the notes in %s\n", qPrintable(vault));
        return 1;
    }

    WorkspaceViewModel model;
    model.openVault(vault, VaultEnumerationMode::indexedVault);
    waitUntil([&] { return !model.indexBuildCancelToken() && model.vaultNotes().size() == notes + 1; });

    constexpr int runs = 6;
    std::vector<double> totals, journals, shares, writes, reads;
    for (int i = 0; i < runs; ++i) {
        const bool forth = i % 2 == 0;
        const Run run = renameOnce(model, forth ? u"Projects"_qs : u"Work"_qs, forth ? u"Work"_qs : u"Projects"_qs);
        if (run.notesRead < notes) {
            std::fprintf(stderr, "rename_bench: the rename read %.0f notes, not %d\n", run.notesRead, notes);
            return 1;
        }
        // The index shows every note at its new place before the next rename.
        const QString folder = vault + (forth ? u"/Work/"_qs : u"/Projects/"_qs);
        waitUntil([&] {
            return !model.indexBuildCancelToken()
                && std::count_if(model.vaultNotes().cbegin(), model.vaultNotes().cend(),
                                 [&](const VaultNoteRef& note) { return note.absolutePath.startsWith(folder); })
                == notes;
        });
        totals.push_back(run.total);
        journals.push_back(run.journal);
        shares.push_back(run.total > 0 ? 100.0 * run.journal / run.total : 0);
        writes.push_back(run.writes);
        reads.push_back(run.notesRead);
    }
    const QDir records(RenameJournal::folder());
    const bool left = !records.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();

    std::printf("Renaming a folder of %d notes, each rewritten, median of %d renames:\n", notes, runs);
    std::printf("  %-42s %10.2f ms\n", "rename until its links are rewritten", median(totals));
    std::printf("  %-42s %10.2f ms\n", "of which writing and removing the record", median(journals));
    std::printf("  %-42s %10.2f %%\n", "the record's share", median(shares));
    std::printf("  %-42s %10.0f\n", "writes of the record per rename", median(writes));
    std::printf("  %-42s %10.0f\n", "notes read per rename", median(reads));
    std::printf("  %-42s %10.1f KB\n", "largest size of the record (all it wrote)",
                double(RenameJournal::costs().largestRecord) / 1024);
    std::printf("  %-42s %10s\n", "records left after the renames", left ? "some" : "none");

    const Earlier earlier = earlierRecord(vault, notes, 64);
    std::printf("\nThe same batches kept the earlier way (whole record into the settings file per batch):\n");
    std::printf("  %-42s %10.2f ms\n", "writing the record", earlier.milliseconds);
    std::printf("  %-42s %10d\n", "writes of the settings file", earlier.writes);
    std::printf("  %-42s %10.1f KB\n", "largest size of the record", double(earlier.largest) / 1024);
    std::printf("  %-42s %10.1f KB\n", "bytes of the record written", double(earlier.written) / 1024);
    return left ? 1 : 0;
}
