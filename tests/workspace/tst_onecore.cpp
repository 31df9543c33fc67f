#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <optional>

#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "vault/vaultscanservice.h"
#include "workspace/backlinkindex.h"
#include "workspace/sharedtask.h"
#include "workspace/vaultindexer.h"

#include <sched.h>

namespace tst_onecore {

using TestFiles::writeFile;
using Index = VaultIndexer::Index;

// Indexing on a machine with one core, where the global pool has a single thread. Each
// step hands work to the pool from a thread of the pool and waits for it (the notes of a
// large folder on a rescan, the search entries of many notes): it must give its place
// back meanwhile, or the work never runs.
class TestOneCore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        // Before any pool exists: the pools take their size from the cores this process
        // may run on.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        if (::sched_setaffinity(0, sizeof one, &one) != 0)
            QSKIP("this process cannot be held to one core");
        QCOMPARE(QThread::idealThreadCount(), 1);
    }

    void openRescanAndScanFinish()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(u"big"_qs));
        constexpr int notes = 1100;
        for (int i = 0; i < notes; ++i)
            QVERIFY(
                writeFile(dir.filePath(u"big/note-%1.md"_qs.arg(i)), "[[note-" + QByteArray::number(i / 2) + "]]\n"));
        const VaultDescriptor vault = VaultDescriptor::from(dir.path(), VaultEnumerationMode::indexedVault);

        SearchIndex search;
        VaultIndexer indexer(search);
        const auto pass = [&](const std::shared_ptr<const Index>& previous) {
            std::optional<Index> result;
            indexer.start(vault, previous, {}, CancelToken::create(), {}, [&](Index index) { result = index; });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000); }();
            return std::make_shared<const Index>(result.value_or(Index{}));
        };
        const auto first = pass(nullptr);
        QCOMPARE(first->scan.refs.size(), notes);
        QVERIFY(writeFile(dir.filePath(u"big/note-7.md"_qs), "now [[note-1]]\n"));
        const auto second = pass(first);
        QCOMPARE(second->scan.refs.size(), notes);
        QCOMPARE(second->backlinkIndex->backlinks({u"note-1"_qs}, std::nullopt).size(), 3);

        if (second->knownLookup)
            second->knownLookup->runOrWait();
        QVERIFY(second->known);
        // Waited for without taking the scan over, so that it runs on the pool's thread.
        QFuture<VaultScanResult> rescan =
            VaultScanService::shared().scan(vault, 20000, {}, {}, CancelToken::create(), {}, second->known);
        QTRY_VERIFY_WITH_TIMEOUT(rescan.isFinished(), 20000);
        QCOMPARE(rescan.result().refs.size(), notes);
    }

    // The backlink lookup is made once, in parts on the pool; a second pool thread that
    // asks for it meanwhile waits for the first without keeping the parts from running.
    void lookupAskedForByTwoPoolThreads()
    {
        constexpr int notes = 2000;
        QList<VaultNoteRef> refs;
        BacklinkIndex::LinkCache links;
        for (int i = 0; i < notes; ++i) {
            const QString name = u"note-%1"_qs.arg(i);
            refs << VaultNoteRef{u"path:"_qs + name + u".md"_qs, name, name + u".md"_qs,
                                 u"/vault/"_qs + name + u".md"_qs};
            QString text;
            for (int k = 1; k <= 10; ++k)
                text += u"[[note-%1]] "_qs.arg((i + k) % notes);
            links << std::make_shared<const BacklinkIndex::NoteLinks>(BacklinkIndex::NoteLinks::of(text));
        }
        const auto index = std::make_shared<const BacklinkIndex>(refs, links);
        QThreadPool* const pool = QThreadPool::globalInstance();
        QVERIFY(pool->waitForDone(20000));
        // The second waits in the queue and takes the pool's thread once the first hands
        // it back to spread its parts.
        pool->start([index] { index->prepareLookup(); });
        pool->start([index] { index->prepareLookup(); });
        QTRY_VERIFY_WITH_TIMEOUT(index->lookupReady(), 20000);
        QVERIFY(pool->waitForDone(20000));
        QCOMPARE(index->backlinks({u"note-5"_qs}, std::nullopt).size(), 10);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestOneCore)
} // namespace tst_onecore
#include "tst_onecore.moc"
