#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_workspaceclose {

namespace {

using TestFiles::drain;
using TestFiles::writeFile;

QStringList relativePaths(const QList<VaultNoteRef>& notes)
{
    QStringList paths;
    for (const VaultNoteRef& note : notes)
        paths << note.relativePath;
    return paths;
}

// Occupies the global pool's only thread, so that every task queued after it waits,
// until the test releases it. Whoever waits for the whole pool waits for this task;
// should that happen, a watchdog releases it after a long while and records it, so that
// the wait shows up as a failure instead of a hang.
class PoolBlocker {
public:
    PoolBlocker()
    {
        auto state = m_state;
        QThreadPool::globalInstance()->start([state] {
            std::unique_lock lock(state->mutex);
            state->started = true;
            state->condition.notify_all();
            if (!state->condition.wait_for(lock, std::chrono::seconds(30), [&] { return state->released; }))
                state->releasedByWatchdog = true;
        });
        std::unique_lock lock(m_state->mutex);
        m_state->condition.wait(lock, [this] { return m_state->started; });
    }
    ~PoolBlocker() { release(); }

    void release()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->condition.notify_all();
    }
    bool releasedByWatchdog() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->releasedByWatchdog;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable condition;
        bool started = false;
        bool released = false;
        bool releasedByWatchdog = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

enum class SecondWindow { idle, building, listing };

} // namespace

class TestWorkspaceClose : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void init()
    {
        // One pool thread, which a PoolBlocker can hold on its own.
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }

    void cleanup()
    {
        drain();
        QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
        SearchIndex::shared().disable();
        SearchIndex::shared().enable(QList<VaultNoteRef>());
    }

    void closingWaitsNotForAnotherWindowsBuild_data()
    {
        QTest::addColumn<SecondWindow>("second");
        QTest::newRow("second window idle") << SecondWindow::idle;
        QTest::newRow("second window building its own index") << SecondWindow::building;
        QTest::newRow("second window listing its lazy tree") << SecondWindow::listing;
    }
    void closingWaitsNotForAnotherWindowsBuild()
    {
        QFETCH(SecondWindow, second);
        QTemporaryDir firstVault;
        QTemporaryDir secondVault;
        for (int i = 0; i < 20; ++i) {
            QVERIFY(writeFile(firstVault.filePath(u"n%1.md"_qs.arg(i)), "first"));
            QVERIFY(writeFile(secondVault.filePath(u"Sub/m%1.md"_qs.arg(i)), "second"));
        }

        PoolBlocker blocker;
        // The first window's build is queued behind the blocker: it cannot end before
        // the blocker is released.
        WorkspaceViewModel first;
        first.setActiveVault(VaultDescriptor::from(firstVault.path(), VaultEnumerationMode::indexedVault));
        QSignalSpy firstNotes(&first, &WorkspaceViewModel::vaultNotesChanged);
        first.startIndexBuild();
        QVERIFY(first.indexBuildTask());
        const QFuture<void> firstBuild = *first.indexBuildTask();

        auto other = std::make_unique<WorkspaceViewModel>();
        std::optional<QFuture<void>> ownWork;
        if (second == SecondWindow::building) {
            other->setActiveVault(VaultDescriptor::from(secondVault.path(), VaultEnumerationMode::indexedVault));
            other->startIndexBuild();
            QVERIFY(other->indexBuildTask());
            ownWork = *other->indexBuildTask();
        } else if (second == SecondWindow::listing) {
            const VaultDescriptor vault = VaultDescriptor::from(secondVault.path(), VaultEnumerationMode::lazyTree);
            other->setActiveVault(vault);
            other->setLazyTreeRoot(LazyFolderNode::folder(QString(), vault.displayName, vault.path));
            other->loadChildren(*other->lazyTreeRoot());
        }
        other.reset();

        // Closing the second window did not wait for the pool: the blocker, and with it
        // the first window's build, was still held when the close returned.
        QVERIFY(!blocker.releasedByWatchdog());
        // A close that ends its own build hands its place in the pool back while it
        // waits, so there the first build may have got ahead meanwhile.
        if (second != SecondWindow::building)
            QVERIFY(!firstBuild.isFinished());
        QCOMPARE(firstNotes.count(), 0);
        QVERIFY(first.indexBuildCancelToken());
        QVERIFY(!first.indexBuildCancelToken()->isCancelled());
        // Its own build, cancelled, ended within the close.
        if (ownWork)
            QVERIFY(ownWork->isFinished());

        blocker.release();
        drain();
        QCOMPARE(firstNotes.count(), 1);
        QCOMPARE(first.vaultNotes().size(), 20);
        QVERIFY(!first.indexBuildCancelToken());
        QCOMPARE(relativePaths(SearchIndex::shared().entries()), relativePaths(first.vaultNotes()));
    }

    void closingEndsTheWindowsOwnBuild_data()
    {
        QTest::addColumn<bool>("queued"); // the build waits for a busy pool
        QTest::addColumn<int>("notes");
        QTest::newRow("build not started yet") << true << 20;
        QTest::newRow("build under way") << false << 2000;
    }
    void closingEndsTheWindowsOwnBuild()
    {
        QFETCH(bool, queued);
        QFETCH(int, notes);
        QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
        QTemporaryDir dir;
        for (int i = 0; i < notes; ++i)
            QVERIFY(writeFile(dir.filePath(u"f%1/n%2.md"_qs.arg(i % 10).arg(i)), "[[link]] text"));
        std::optional<PoolBlocker> blocker;
        if (queued) {
            QThreadPool::globalInstance()->setMaxThreadCount(1);
            blocker.emplace();
        }
        const QList<VaultNoteRef> entriesBefore = SearchIndex::shared().entries();

        auto model = std::make_unique<WorkspaceViewModel>();
        model->setActiveVault(VaultDescriptor::from(dir.path(), VaultEnumerationMode::indexedVault));
        model->startIndexBuild();
        QVERIFY(model->indexBuildTask());
        const QFuture<void> build = *model->indexBuildTask();
        const std::shared_ptr<CancelToken> token = model->indexBuildCancelToken();
        model.reset();

        // The close cancelled the build and waited for it: nothing of it runs any more,
        // and its result, which found no window, was never published.
        QVERIFY(token->isCancelled());
        QVERIFY(build.isFinished());
        if (blocker)
            QVERIFY(!blocker->releasedByWatchdog());
        blocker.reset();
        drain();
        QCOMPARE(SearchIndex::shared().entries(), entriesBefore);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestWorkspaceClose)
} // namespace tst_workspaceclose
#include "tst_workspaceclose.moc"
