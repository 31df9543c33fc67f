/*
 * Runs VaultFSEventWatcher against real folders on Linux and checks which changes reach its
 * handler, in what form and in how many batches. Each test gets a new temporary folder with a
 * vault and a folder outside it, starts a watcher that feeds a Recorder, changes files, and then
 * runs the event loop until the expected events are in. The watcher watches the root at once and
 * the folders below it from a background thread, which some tests slow down or hold through a
 * static hook. To show that something is not reported, a test first waits for a later change to
 * arrive and only then looks for the unwanted one.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

#include "testenvironment.h"
#include "testregistry.h"
#include "vault/vaultfseventwatcher.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tst_vaultfseventwatcher {

using Event = VaultFSEventWatcher::Event;
using Kind = VaultFSEventWatcher::Event::Kind;

namespace {

// In milliseconds, and an upper bound: the QTRY macros poll and go on as soon as their condition
// holds.
constexpr int timeout = 5000;

// With the default mode an existing file is emptied first; tests that mean to add to a file pass
// Append as well. The file is closed on return, so the change is complete by then.
bool writeFile(const QString& path, const QByteArray& bytes = "# note\n",
               QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

// Records what a watcher delivers, and in how many batches: the events of one batch
// are handed over in one go, so a batch ends when control is back in the event loop.
class Recorder {
public:
    // The handler keeps a pointer to this recorder, which must therefore stay in place for as long
    // as a watcher may call it.
    VaultFSEventWatcher::Handler handler()
    {
        return [this](const Event& event) {
            if (!m_batchOpen) {
                m_batchOpen = true;
                ++batches;
                // A zero timer fires once control is back in the event loop. If three events come
                // in one go, the first raises batches and opens the batch, the other two find it
                // open, and the timer then closes it.
                QTimer::singleShot(0, [this] { m_batchOpen = false; });
            }
            events.append(event);
        };
    }

    // Compares whole events, so the third member has to be empty as well as the kind and path
    // equal.
    bool has(Kind kind, const QString& path) const { return events.contains(Event{kind, path, {}}); }
    bool hasPath(const QString& path) const
    {
        return std::any_of(events.begin(), events.end(), [&](const Event& e) { return e.path == path; });
    }
    // The slash keeps the folder itself out, and also siblings that merely begin with its name:
    // "/v/dist2/a" is not below "/v/dist".
    bool hasPathBelow(const QString& folder) const
    {
        return std::any_of(events.begin(), events.end(),
                           [&](const Event& e) { return e.path.startsWith(folder + u'/'); });
    }
    QList<Event> eventsFor(const QString& path) const
    {
        QList<Event> found;
        for (const Event& e : events)
            if (e.path == path)
                found.append(e);
        return found;
    }
    // Failure text for the checks: one line for each event, with the kind as its number in the
    // enum.
    QString describe() const
    {
        QStringList lines;
        for (const Event& e : events)
            lines << QStringLiteral("%1 %2").arg(int(e.kind)).arg(e.path);
        return lines.join(u'\n');
    }

    QList<Event> events;
    int batches = 0;

private:
    bool m_batchOpen = false;
};

} // namespace

class TestVaultFSEventWatcher : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init() can replace it. Letting go of the old QTemporaryDir deletes
    // its tree from disk.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_vault;
    QString m_outside;

    QString at(const QString& relative) const { return m_vault + u'/' + relative; }

    // Creates a file and waits until a watcher of its own reports it, which shows that
    // every change made before it has been read by any watcher still running.
    void settle(const QString& relative)
    {
        // The vault's root is watched as soon as start returns, so a sentinel file made directly
        // in the vault is sure to be seen. A failed check in here marks the test as failed but
        // returns only to the calling test, not out of it.
        VaultFSEventWatcher sentinel;
        Recorder seen;
        sentinel.start(m_vault, std::nullopt, seen.handler());
        QVERIFY(writeFile(at(relative)));
        QTRY_VERIFY_WITH_TIMEOUT(seen.hasPath(at(relative)), timeout);
        // Gives the other watchers' pending deliveries a chance to run before the caller looks at
        // its recorder.
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    // The hook is static and outlives the watcher, while the lambdas set by the tests refer to
    // their local variables. Clearing it after every test, failed ones included, keeps a later
    // walk from calling into a dead stack frame.
    void cleanup() { VaultFSEventWatcher::setFolderWatchHookForTesting({}); }

    // Runs before every test and every data row, so each starts with a.md and Existing/Deeper and
    // nothing else in the vault.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_vault = m_tmp->filePath(u"vault"_qs);
        m_outside = m_tmp->filePath(u"outside"_qs);
        QVERIFY(QDir().mkpath(m_vault + u"/Existing/Deeper"_qs));
        QVERIFY(QDir().mkpath(m_outside));
        QVERIFY(writeFile(at(u"a.md"_qs), "alpha\n"));
    }

    void changesAreReported_data()
    {
        QTest::addColumn<QString>("change");
        // The three lists hold paths relative to the vault. A path listed here must be reported
        // with that kind; further events are allowed.
        QTest::addColumn<QStringList>("created");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("modified");

        QTest::newRow("create") << u"create"_qs << QStringList{u"new.md"_qs} << QStringList() << QStringList();
        QTest::newRow("write") << u"write"_qs << QStringList() << QStringList() << QStringList{u"a.md"_qs};
        QTest::newRow("delete") << u"delete"_qs << QStringList() << QStringList{u"a.md"_qs} << QStringList();
        // A rename shows up as a modification of both the old and the new path, not as a removal
        // and a creation.
        QTest::newRow("rename") << u"rename"_qs << QStringList() << QStringList()
                                << QStringList{u"a.md"_qs, u"b.md"_qs};
        // The note is written straight after its folder is made, probably before that folder has a
        // watch, and must be reported all the same.
        QTest::newRow("create in a new folder")
            << u"new folder"_qs << QStringList{u"Fresh"_qs, u"Fresh/n.md"_qs} << QStringList() << QStringList();
        QTest::newRow("create in new nested folders")
            << u"new folders"_qs << QStringList{u"F1"_qs, u"F1/F2"_qs, u"F1/F2/n.md"_qs} << QStringList()
            << QStringList();
        QTest::newRow("create deep down")
            << u"deep"_qs << QStringList{u"Existing/Deeper/d.md"_qs} << QStringList() << QStringList();
        QTest::newRow("remove a folder") << u"remove folder"_qs << QStringList() << QStringList{u"Existing"_qs}
                                         << QStringList();
    }

    void changesAreReported()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, created);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, modified);

        VaultFSEventWatcher watcher;
        Recorder recorder;
        watcher.start(m_vault, std::nullopt, recorder.handler());
        QVERIFY(watcher.isRunning());

        if (change == u"create")
            QVERIFY(writeFile(at(u"new.md"_qs)));
        else if (change == u"write")
            QVERIFY(writeFile(at(u"a.md"_qs), "more\n", QIODevice::WriteOnly | QIODevice::Append));
        else if (change == u"delete")
            QVERIFY(QFile::remove(at(u"a.md"_qs)));
        else if (change == u"rename")
            QVERIFY(QFile::rename(at(u"a.md"_qs), at(u"b.md"_qs)));
        else if (change == u"new folder")
            QVERIFY(QDir().mkdir(at(u"Fresh"_qs)) && writeFile(at(u"Fresh/n.md"_qs)));
        else if (change == u"new folders")
            QVERIFY(QDir().mkpath(at(u"F1/F2"_qs)) && writeFile(at(u"F1/F2/n.md"_qs)));
        else if (change == u"deep")
            QVERIFY(writeFile(at(u"Existing/Deeper/d.md"_qs)));
        else if (change == u"remove folder")
            QVERIFY(QDir(at(u"Existing"_qs)).removeRecursively());

        // Evaluated again on every poll, so it reads the recorder by reference. It asks for the
        // listed events in any order.
        const auto expected = [&] {
            for (const QString& p : created)
                if (!recorder.has(Kind::created, at(p)))
                    return false;
            for (const QString& p : removed)
                if (!recorder.has(Kind::removed, at(p)))
                    return false;
            for (const QString& p : modified)
                if (!recorder.has(Kind::modified, at(p)))
                    return false;
            return true;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(expected(), qPrintable(recorder.describe()), timeout);
        // The Kind enum has a renamed value, but none of these changes, the rename included, may
        // deliver it.
        for (const Event& event : std::as_const(recorder.events))
            QVERIFY(event.kind != Kind::renamed);
    }

    void oneEventPerPathAndBatch_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("created and written") << u"create and write"_qs << Kind::created;
        // A removal outweighs what happened to the path earlier in the batch, while a write after
        // a creation leaves the event at created.
        QTest::newRow("created and removed") << u"create and remove"_qs << Kind::removed;
        QTest::newRow("written and removed") << u"write and remove"_qs << Kind::removed;
        QTest::newRow("written and renamed away") << u"write and rename"_qs << Kind::modified;
    }

    void oneEventPerPathAndBatch()
    {
        QFETCH(QString, change);
        QFETCH(Kind, kind);
        VaultFSEventWatcher watcher;
        Recorder recorder;
        watcher.start(m_vault, std::nullopt, recorder.handler());

        // All of it happens before the watcher reads anything, so it is one batch.
        const QString path = change.startsWith(u"create") ? at(u"new.md"_qs) : at(u"a.md"_qs);
        // The words of the row choose the steps. "create and remove" writes new.md and then
        // deletes it; "write and rename" appends to a.md and then moves it to moved.md.
        if (change.startsWith(u"create"))
            QVERIFY(writeFile(path));
        if (change.startsWith(u"write"))
            QVERIFY(writeFile(path, "more\n", QIODevice::WriteOnly | QIODevice::Append));
        if (change.endsWith(u"remove"))
            QVERIFY(QFile::remove(path));
        if (change.endsWith(u"rename"))
            QVERIFY(QFile::rename(path, at(u"moved.md"_qs)));

        QTRY_VERIFY_WITH_TIMEOUT(recorder.hasPath(path), timeout);
        // Comparing the whole list demands exactly one event for the path, besides the right kind.
        QCOMPARE(recorder.eventsFor(path), QList<Event>{(Event{kind, path, {}})});
    }

    void metadataChangesAloneReportNothing()
    {
        VaultFSEventWatcher watcher;
        Recorder recorder;
        watcher.start(m_vault, std::nullopt, recorder.handler());
        // Changes the permissions but not the content, which the kernel reports as an attribute
        // change.
        QCOMPARE(::chmod(QFile::encodeName(at(u"a.md"_qs)).constData(), 0600), 0);
        settle(u"sentinel.md"_qs);
        // settle waits for its own watcher, so the sentinel has to be awaited on this one too. The
        // chmod came earlier, so by now an event for a.md would have been delivered.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.hasPath(at(u"sentinel.md"_qs)), timeout);
        QVERIFY2(!recorder.hasPath(at(u"a.md"_qs)), qPrintable(recorder.describe()));
    }

    void aBurstArrivesInFewBatches()
    {
        VaultFSEventWatcher watcher;
        Recorder recorder;
        watcher.start(m_vault, std::nullopt, recorder.handler());
        QVERIFY(QDir().mkdir(at(u"Burst"_qs)));
        // The loop does not return to the event loop, so the files pile up and are delivered once
        // the check below starts to poll.
        for (int i = 0; i < 1000; ++i)
            QVERIFY(writeFile(at(QStringLiteral("Burst/note-%1.md").arg(i))));

        const auto allSeen = [&] {
            for (int i = 0; i < 1000; ++i)
                if (!recorder.hasPath(at(QStringLiteral("Burst/note-%1.md").arg(i))))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allSeen(), timeout);
        // One delivery for each file would give about 1000 batches. The limit of three leaves room
        // for the burst to be split a little.
        QVERIFY2(recorder.batches <= 3, qPrintable(QString::number(recorder.batches)));
    }

    void stoppingEndsTheEvents()
    {
        VaultFSEventWatcher watcher;
        Recorder recorder;
        watcher.start(m_vault, std::nullopt, recorder.handler());
        // Stopped before the event loop has run, so nothing at all may reach the recorder, not
        // even later.
        watcher.stop();
        QVERIFY(!watcher.isRunning());
        QVERIFY(writeFile(at(u"after-stop.md"_qs)));
        // Its sentinel goes to a recorder of its own. The wait gives a stray event for
        // after-stop.md time to turn up.
        settle(u"sentinel.md"_qs);
        QVERIFY2(recorder.events.isEmpty(), qPrintable(recorder.describe()));
    }

    void startingAgainReplacesTheHandler()
    {
        VaultFSEventWatcher watcher;
        Recorder first;
        Recorder second;
        watcher.start(m_vault, std::nullopt, first.handler());
        QVERIFY(writeFile(at(u"before.md"_qs)));
        // before.md has been written but its event not yet delivered. Starting again must drop it:
        // the first handler is no longer called, and the second hears only of what happens after
        // this line.
        watcher.start(m_vault, std::nullopt, second.handler());
        QVERIFY(writeFile(at(u"after.md"_qs)));
        QTRY_VERIFY_WITH_TIMEOUT(second.hasPath(at(u"after.md"_qs)), timeout);
        QVERIFY2(first.events.isEmpty(), qPrintable(first.describe()));
        QVERIFY(!second.hasPath(at(u"before.md"_qs)));
    }

    void aPathListWatchesOnlyThoseFolders()
    {
        QVERIFY(QDir().mkpath(at(u"Listed/Inner"_qs)));
        QVERIFY(QDir().mkpath(at(u"Other"_qs)));
        VaultFSEventWatcher watcher;
        Recorder recorder;
        // The paths are relative to the vault. "../outside" leads out of it and must be ignored,
        // and the root is not listed, so files directly in it go unreported.
        watcher.start(m_vault, QStringList{u"Listed"_qs, u"Listed/Inner"_qs, u"../outside"_qs}, recorder.handler());

        QVERIFY(writeFile(at(u"top.md"_qs)));
        QVERIFY(writeFile(at(u"Other/o.md"_qs)));
        QVERIFY(writeFile(m_outside + u"/x.md"_qs));
        // The one wanted change is made last. Once it has arrived, events for the three files
        // before it would have arrived as well.
        QVERIFY(writeFile(at(u"Listed/Inner/in.md"_qs)));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(Kind::created, at(u"Listed/Inner/in.md"_qs)), timeout);
        QCoreApplication::processEvents();
        QVERIFY2(!recorder.hasPath(at(u"top.md"_qs)), qPrintable(recorder.describe()));
        QVERIFY(!recorder.hasPath(at(u"Other/o.md"_qs)));
        QVERIFY(!recorder.hasPath(m_outside + u"/x.md"_qs));

        // Without a list the whole root is watched again, with the same handler.
        watcher.updateWatchedPaths(std::nullopt);
        QVERIFY(writeFile(at(u"top2.md"_qs)));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(Kind::created, at(u"top2.md"_qs)), timeout);
    }

    void aListedFolderReportsItsOwnRemoval()
    {
        QVERIFY(QDir().mkpath(at(u"Listed"_qs)));
        VaultFSEventWatcher watcher;
        Recorder recorder;
        watcher.start(m_vault, QStringList{u"Listed"_qs}, recorder.handler());
        // The parent is not watched here, so the removal has to be learned from the watch on the
        // folder itself.
        QVERIFY(QDir().rmdir(at(u"Listed"_qs)));
        QTRY_VERIFY2_WITH_TIMEOUT(recorder.has(Kind::removed, at(u"Listed"_qs)), qPrintable(recorder.describe()),
                                  timeout);
    }

    void updateWithoutARootDoesNothing()
    {
        VaultFSEventWatcher watcher;
        // No root is known before the first start, so the list has nothing to be relative to and
        // no watching begins.
        watcher.updateWatchedPaths(QStringList{u"Existing"_qs});
        QVERIFY(!watcher.isRunning());
    }

    void skippedHiddenAndLinkedFoldersAreNotEntered()
    {
        QVERIFY(QDir().mkpath(at(u"node_modules/pkg"_qs)));
        QVERIFY(QDir().mkpath(at(u".git/objects"_qs)));
        // A symbolic link to a folder. Following it would lead the watcher out of the vault.
        QVERIFY(QFile::link(m_outside, at(u"outlink"_qs)));
        VaultFSEventWatcher watcher;
        Recorder recorder;
        watcher.start(m_vault, std::nullopt, recorder.handler());

        QVERIFY(writeFile(at(u"node_modules/pkg/x.md"_qs)));
        QVERIFY(writeFile(at(u".git/objects/x"_qs)));
        QVERIFY(writeFile(m_outside + u"/x.md"_qs));
        // Folders that appear later are judged alike.
        QVERIFY(QDir().mkpath(at(u".cache/deep"_qs)) && writeFile(at(u".cache/deep/x.md"_qs)));
        QVERIFY(QDir().mkpath(at(u"dist/sub"_qs)) && writeFile(at(u"dist/sub/x.md"_qs)));
        settle(u"sentinel.md"_qs);

        QTRY_VERIFY_WITH_TIMEOUT(recorder.hasPath(at(u"sentinel.md"_qs)), timeout);
        // The folders themselves are reported, as entries of the watched root; it is their
        // contents that stay unseen.
        QVERIFY(recorder.has(Kind::created, at(u".cache"_qs)));
        QVERIFY(recorder.has(Kind::created, at(u"dist"_qs)));
        for (const QString& folder : {u"node_modules"_qs, u".git"_qs, u"outlink"_qs, u".cache"_qs, u"dist"_qs})
            QVERIFY2(!recorder.hasPathBelow(at(folder)), qPrintable(recorder.describe()));
        // A watch set through the link might report x.md under its real path instead of the
        // link's, so both spellings are checked.
        QVERIFY(!recorder.hasPathBelow(m_outside));
    }

    void foldersMovedInAreWatchedAndMovedOutAreNot()
    {
        QVERIFY(QDir().mkpath(m_outside + u"/Incoming"_qs));
        VaultFSEventWatcher watcher;
        Recorder recorder;
        watcher.start(m_vault, std::nullopt, recorder.handler());

        QVERIFY(QDir().rename(m_outside + u"/Incoming"_qs, at(u"Incoming"_qs)));
        QVERIFY(QDir().rename(at(u"Existing"_qs), m_outside + u"/Existing"_qs));
        // Waits until the watcher has handled both moves. Only then is it settled which folders
        // have a watch, so the writes below have to come after this. Each side of a move counts as
        // modified, as with a renamed file.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(Kind::modified, at(u"Incoming"_qs))
                                     && recorder.has(Kind::modified, at(u"Existing"_qs)),
                                 timeout);

        // An inotify watch follows the folder, not its path. One left on Deeper would report this
        // file, possibly still under the old path in the vault, which is why the old and the new
        // location are both checked below.
        QVERIFY(writeFile(m_outside + u"/Existing/Deeper/gone.md"_qs));
        QVERIFY(writeFile(at(u"Incoming/arrived.md"_qs)));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(Kind::created, at(u"Incoming/arrived.md"_qs)), timeout);
        QCoreApplication::processEvents();
        QVERIFY2(!recorder.hasPath(at(u"Existing/Deeper/gone.md"_qs)), qPrintable(recorder.describe()));
        QVERIFY(!recorder.hasPathBelow(m_outside));
    }

    void watchesBelowTheRootAreAddedInTheBackground()
    {
        // The walk is held before it watches Existing/Deeper; meanwhile a note is made
        // there, another one removed, and a folder below it gets a note.
        QVERIFY(writeFile(at(u"Existing/Deeper/old.md"_qs)));
        QVERIFY(QDir().mkpath(at(u"Existing/Deeper/Below"_qs)));
        // File times come from a clock of a few milliseconds' grain: what was made
        // before the start must lie a tick before it not to count as a change.
        QTest::qSleep(30);
        // The two semaphores form a handshake: the walk releases reached when it is about to watch
        // Existing/Deeper and then blocks on proceed until the test has made its changes.
        QSemaphore reached;
        QSemaphore proceed;
        std::atomic<QThread*> walkThread = nullptr;
        VaultFSEventWatcher::setFolderWatchHookForTesting([&](const QString& relativePath) {
            if (relativePath != u"Existing/Deeper")
                return;
            // Stored before the release, so the test finds it set once it has acquired reached.
            walkThread = QThread::currentThread();
            reached.release();
            proceed.acquire();
        });
        VaultFSEventWatcher watcher;
        Recorder recorder;
        watcher.start(m_vault, std::nullopt, recorder.handler());
        QVERIFY(watcher.isRunning());
        QVERIFY(reached.tryAcquire(1, timeout));
        QVERIFY(watcher.isAddingWatches());
        // The hook, and with it the walk, must run on another thread than the one that called
        // start.
        QVERIFY(walkThread.load() != QThread::currentThread());

        // The root is watched already, so its changes come meanwhile.
        QVERIFY(writeFile(at(u"top.md"_qs)));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(Kind::created, at(u"top.md"_qs)), timeout);

        QVERIFY(writeFile(at(u"Existing/Deeper/late.md"_qs)));
        QVERIFY(QFile::remove(at(u"Existing/Deeper/old.md"_qs)));
        QVERIFY(writeFile(at(u"Existing/Deeper/Below/later.md"_qs)));
        QCoreApplication::processEvents();
        // The held walk has not set this folder's watch, so nothing in it can be known yet.
        QVERIFY(!recorder.hasPathBelow(at(u"Existing/Deeper"_qs)));
        proceed.release();

        // The two new notes are found by looking through the folders once the walk goes on. The
        // deleted old.md was never seen by the watcher, so there is no name to report; its removal
        // shows only as a modification of the folder that held it.
        QTRY_VERIFY2_WITH_TIMEOUT(recorder.has(Kind::created, at(u"Existing/Deeper/late.md"_qs))
                                      && recorder.has(Kind::created, at(u"Existing/Deeper/Below/later.md"_qs))
                                      && recorder.has(Kind::modified, at(u"Existing/Deeper"_qs)),
                                  qPrintable(recorder.describe()), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.isAddingWatches(), timeout);
        // What did not change since the start is not reported.
        QVERIFY2(!recorder.hasPath(at(u"a.md"_qs)) && !recorder.hasPath(at(u"Existing"_qs)),
                 qPrintable(recorder.describe()));

        // From now on the watches report.
        QVERIFY(writeFile(at(u"Existing/Deeper/Below/after.md"_qs)));
        // This file is made after the walk has ended, so its event comes from the watch and not
        // from the search for earlier changes.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(Kind::created, at(u"Existing/Deeper/Below/after.md"_qs)), timeout);
    }

    void theWalkRunsBelowTheProgramsPriority()
    {
        // The walk yields the processor to the readers of an index build started beside
        // it; the thread that started it keeps its priority.
        errno = 0;
        // On Linux the nice value belongs to the thread, hence the thread id. getpriority may
        // rightly return -1, so an error can be told only by errno, which has to be cleared first.
        const int before = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
        QVERIFY(errno == 0);
        // Nice values run from -20 to 19, so 100 means that the hook has not run yet.
        std::atomic<int> walkPriority = 100;
        VaultFSEventWatcher::setFolderWatchHookForTesting([&](const QString&) {
            walkPriority = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
        });
        VaultFSEventWatcher watcher;
        Recorder recorder;
        watcher.start(m_vault, std::nullopt, recorder.handler());
        QTRY_VERIFY_WITH_TIMEOUT(walkPriority.load() != 100 && !watcher.isAddingWatches(), timeout);
        QCOMPARE(::getpriority(PRIO_PROCESS, id_t(::gettid())), before);
        // A higher nice value is a lower priority: with the program at 0, the walk must be at 1 or
        // more. At 19 there is no room to go lower, so that case passes.
        QVERIFY2(walkPriority.load() > before || before == 19,
                 qPrintable(QStringLiteral("walk %1, program %2").arg(walkPriority.load()).arg(before)));

        // Lower, it still finds what changed below the root.
        QVERIFY(writeFile(at(u"Existing/Deeper/new.md"_qs)));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(Kind::created, at(u"Existing/Deeper/new.md"_qs)), timeout);
    }

    void stoppingWhileWatchesAreAddedIsSafe_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("stopped") << false;
        QTest::newRow("destroyed") << true;
    }

    void stoppingWhileWatchesAreAddedIsSafe()
    {
        QFETCH(bool, destroy);
        // Makes 800 folders below Many. At 200 microseconds or more for each, a full walk takes at
        // least 160 ms, which leaves time to stop it on the way.
        for (int i = 0; i < 400; ++i)
            QVERIFY(QDir().mkpath(at(QStringLiteral("Many/F%1/G").arg(i))));
        // Atomic because the hook counts on the walk's thread while the test reads it here.
        std::atomic<int> visited = 0;
        VaultFSEventWatcher::setFolderWatchHookForTesting([&](const QString&) {
            ++visited;
            QThread::usleep(200); // slow enough to be stopped half-way
        });
        auto watcher = std::make_unique<VaultFSEventWatcher>();
        Recorder recorder;
        watcher->start(m_vault, std::nullopt, recorder.handler());
        // Changes that the walk finds are on their way when the watcher stops.
        QVERIFY(writeFile(at(u"Many/F399/G/n.md"_qs)));
        QTRY_VERIFY_WITH_TIMEOUT(visited.load() > 20, timeout);
        QVERIFY(watcher->isAddingWatches());
        if (destroy)
            watcher.reset();
        else
            watcher->stop();
        // Read right after the stop. If the walk were still going, the count would have grown by
        // the comparison 50 ms later.
        const int visitedWhenStopped = visited.load();
        // After reset the pointer is null and the state checks are skipped; a stopped watcher has
        // to deny both states.
        QVERIFY(!watcher || (!watcher->isRunning() && !watcher->isAddingWatches()));
        // Events delivered before the stop are legitimate and are dropped here, so what is
        // recorded from now on came after it.
        recorder.events.clear();
        QTest::qWait(50);
        QCOMPARE(visited.load(), visitedWhenStopped); // the walk ended with the stop
        // The hook applies to every watcher, so it has to go before settle starts another one,
        // whose walk would be slowed and counted too.
        VaultFSEventWatcher::setFolderWatchHookForTesting({});

        QVERIFY(writeFile(at(u"Many/F1/G/after.md"_qs)));
        settle(u"sentinel.md"_qs);
        // Twice the watcher's latency, so that a batch held back at the stop would have come out
        // by now.
        QTest::qWait(2 * VaultFSEventWatcher::latencyMilliseconds);
        QVERIFY2(recorder.events.isEmpty(), qPrintable(recorder.describe()));

        // A watcher that stopped half-way starts again whole.
        if (watcher) {
            watcher->start(m_vault, std::nullopt, recorder.handler());
            QTRY_VERIFY_WITH_TIMEOUT(!watcher->isAddingWatches(), timeout);
            QVERIFY(writeFile(at(u"Many/F399/G/again.md"_qs)));
            QTRY_VERIFY_WITH_TIMEOUT(recorder.has(Kind::created, at(u"Many/F399/G/again.md"_qs)), timeout);
        }
    }

    void anOverflowAsksForAFullRescan()
    {
        QFile limitFile(u"/proc/sys/fs/inotify/max_queued_events"_qs);
        if (!limitFile.open(QIODevice::ReadOnly))
            QSKIP("the kernel's event queue length is unknown");
        // Text that is not a number gives 0, which the next check skips along with limits too
        // large to fill in reasonable time.
        const int limit = limitFile.readAll().trimmed().toInt();
        if (limit <= 0 || limit > 100000)
            QSKIP("the kernel's event queue is too long to fill here");

        VaultFSEventWatcher watcher;
        Recorder recorder;
        watcher.start(m_vault, std::nullopt, recorder.handler());
        // The folders below the root are watched in the background: the queue can only
        // fill once the folder written to is watched.
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.isAddingWatches(), timeout);
        // Each file gives three events (created, written, closed); none is read until
        // the loop below is done.
        const QByteArray folder = QFile::encodeName(at(u"Existing"_qs));
        // With a limit of 16384 this makes 5461 + 200 = 5661 files and so 16983 events, just over
        // what the queue holds. The 200 extra files make up for the rounding and leave a margin.
        for (int i = 0; i < limit / 3 + 200; ++i) {
            const QByteArray name = folder + "/f" + QByteArray::number(i);
            // Plain system calls keep the number of events for each file known: O_EXCL makes sure
            // that the file is new, and the single byte gives one write.
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "x", 1), ssize_t(1));
            ::close(fd);
        }
        // Once the queue has overflowed, the lost events cannot be named, so the watcher reports
        // the root itself as modified and the receiver has to scan everything.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(Kind::modified, m_vault), timeout);

        // The watcher goes on working.
        QVERIFY(writeFile(at(u"Existing/Deeper/after.md"_qs)));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.hasPath(at(u"Existing/Deeper/after.md"_qs)), timeout);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultFSEventWatcher)
} // namespace tst_vaultfseventwatcher
#include "tst_vaultfseventwatcher.moc"
