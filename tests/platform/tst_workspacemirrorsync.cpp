/*
 * Runs a window's mirror sync against a scripted local server and checks the state, messages,
 * times and log it leaves. Fixture writes a vault of two linked notes, opens it, waits for its
 * index and then binds workspace w1, because a run without an index or a workspace is refused. A
 * run pushes with a POST and pulls with a GET, and the pull is tried even when the push fails; one
 * failure gives a partial result, two give a failure. The log file is shared by all tests, so it
 * is removed before each one.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "interfacelanguage.h"
#include "localhttpserver.h"
#include "platform/platformconnection.h"
#include "platform/platformdebuglog.h"
#include "platform/tessaramindservice.h"
#include "platform/workspacemirrorsync.h"
#include "platformtestkit.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_workspacemirrorsync {

using namespace Qt::StringLiterals;

namespace {
// This path and the next contain w1, the workspace that Fixture binds; the three have to change
// together.
const QByteArray kMirror = "/scrivlet/v1/workspaces/w1/mirror";
const QByteArray kNotes = "/scrivlet/v1/workspaces/w1/notes";
// The two upserted notes are what the rows with a successful push expect, both in the summary and
// in the log.
const QByteArray kSummary =
    R"({"success":true,"workspace_id":"w1","notes_upserted":2,"links_upserted":1,"properties_upserted":0,"deleted":0})";
} // namespace

// A window's vault mirror sync: push, then pull, with its outcomes, messages and log.
class TestWorkspaceMirrorSync : public QObject {
    Q_OBJECT

    struct Fixture : PlatformServerKit {
        QTemporaryDir dir;
        WorkspaceViewModel model;
        WorkspaceMirrorSync* sync = nullptr;

        // With bind set to false the vault is ready but has no workspace, which is the first
        // refused case.
        explicit Fixture(VaultEnumerationMode mode = VaultEnumerationMode::indexedVault, bool bind = true)
        {
            sync = new WorkspaceMirrorSync(model, *service);
            // This note links to the second one. Together they are the two notes that the log line
            // and the push records count.
            TestFiles::writeFile(dir.filePath(u"A.md"_s), "# A\n[[B]]\n");
            TestFiles::writeFile(dir.filePath(u"B.md"_s), "# B\n");
            model.openVault(dir.path(), mode);
            // A run started during the build would be refused, so the constructor returns only
            // when the build has ended.
            if (!waitUntil([this] { return !model.indexBuildProgress(); }))
                qFatal("the index build did not end");
            TestFiles::drain();
            if (bind)
                model.setMirrorWorkspace(u"w1"_s);
        }
        void run()
        {
            // A QVERIFY here would only leave run(), and the calling test would go on with an
            // unfinished sync. Ending the process avoids that.
            if (!waitFor(sync->syncActiveVaultMirror()))
                qFatal("the sync did not end");
        }
    };

    // A missing log reads as empty text, so a check for a line then fails and prints what was
    // found.
    static QString logText()
    {
        QFile log(PlatformDebugLog::filePath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // Set as the state folder for the log. As a member of the test class it outlives the single
    // test functions.
    QTemporaryDir m_state;

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        // The environment is set before the log is reset, so nothing is logged under the old
        // settings in between.
        qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
        qputenv("QUILLMERE_DEBUG_LOG", "1");
        PlatformDebugLog::resetForTesting();
    }
    // Runs before each data row as well, so the lines found in a row come from that row's sync.
    void init() { QFile::remove(PlatformDebugLog::filePath()); }

    void refusedRuns()
    {
        {
            Fixture f(VaultEnumerationMode::indexedVault, false);
            f.run();
            QCOMPARE(f.sync->mirrorSyncState(), MirrorSyncState::idle);
            QCOMPARE(f.model.errorMessage(), std::optional(L10n::f(u"workspace.error.no_mirror_workspace"_s)));
        }
        {
            Fixture f(VaultEnumerationMode::lazyTree);
            f.run();
            // A vault without an index ends in the failure state, whereas a missing workspace or
            // an unfinished index leaves the state idle.
            QCOMPARE(f.sync->mirrorSyncState(), MirrorSyncState::failure);
            QCOMPARE(f.model.errorMessage(), std::optional(L10n::f(u"workspace.error.sync_requires_indexed_mode"_s)));
            QCOMPARE(f.server.requestCount(), 0);
        }
        {
            // While the index is being built the note list is not the vault's yet.
            Fixture f;
            f.model.startIndexBuild();
            // The build counts as running as soon as it is started, so the run below surely meets
            // it.
            QVERIFY(f.model.indexBuildProgress());
            f.run();
            QCOMPARE(f.sync->mirrorSyncState(), MirrorSyncState::idle);
            QCOMPARE(f.model.errorMessage(), std::optional(L10n::f(u"workspace.error.sync_index_building"_s)));
            QCOMPARE(f.server.requestCount(), 0);
            // The build is allowed to finish before the fixture goes, since its folder is deleted
            // with it.
            QVERIFY(waitUntil([&] { return !f.model.indexBuildProgress(); }));
            TestFiles::drain();
        }
        // A text that begins with the key's own prefix would mean that the key is shown in place
        // of a message.
        QVERIFY(!L10n::f(u"workspace.error.sync_index_building"_s).startsWith(u"workspace."_s));
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("pushStatus");
        QTest::addColumn<int>("pullStatus");
        QTest::addColumn<QByteArray>("pulled");
        QTest::addColumn<MirrorSyncState>("state");
        QTest::addColumn<QString>("lastError");
        // The value -1 stands for no summary at all.
        QTest::addColumn<qint64>("summaryNotes");
        QTest::addColumn<QStringList>("logLines");
        const QByteArray none = "{}";
        // None of these paths exists in the vault, so all three count as downloads, one of them
        // into a sub folder.
        const QByteArray three = R"({"data":[{"id":"1","path":"N1","content":"1"},{"id":"2","path":"N2","content":"2"},
            {"id":"3","path":"sub/N3","content":"3"}]})";
        // Both paths exist locally with other text. They count as conflicts and not as downloads.
        const QByteArray conflicts =
            R"({"data":[{"id":"1","path":"A","content":"theirs"},{"id":"2","path":"B","content":"theirs"}]})";
        const QString server = TessaramindError::serverError().userMessage();
        QTest::newRow("success") << 200 << 200 << none << MirrorSyncState::success << QString() << qint64(2)
                                 << QStringList{u" sync push OK upserted=2"_s,
                                                u" sync pull OK downloaded=0 conflicts=0"_s};
        QTest::newRow("success with conflicts")
            << 200 << 200 << conflicts << MirrorSyncState::success << QString() << qint64(2)
            << QStringList{u" sync push OK upserted=2"_s, u" sync pull OK downloaded=0 conflicts=2"_s};
        // The summary shows 3, the number of pulled notes, and not the 2 in the body of the failed
        // push.
        QTest::newRow("push failed") << 500 << 200 << three << MirrorSyncState::partial << L10n::f(u"workspace.sync.push_failed_detail"_s, {server})
                                     << qint64(3)
                                     << QStringList{u" sync push FAILED domain=TessaramindError code=2 desc="_s
                                                        + server,
                                                    u" sync pull OK downloaded=3 conflicts=0"_s};
        // The 404 of the pull is reported as a server error with code 2, the same as a 500 on the
        // push.
        QTest::newRow("pull failed") << 200 << 404 << none << MirrorSyncState::partial << L10n::f(u"workspace.sync.pull_failed_detail"_s, {server})
                                     << qint64(2)
                                     << QStringList{u" sync push OK upserted=2"_s,
                                                    u" sync pull FAILED domain=TessaramindError code=2 desc="_s
                                                        + server};
        // When both halves fail, the error is the plain server text, without the wording that
        // names the push or the pull.
        QTest::newRow("both failed") << 404 << 404 << none << MirrorSyncState::failure << server << qint64(-1)
                                     << QStringList{
                                            u" sync push FAILED domain=TessaramindError code=2 desc="_s + server,
                                            u" sync pull FAILED domain=TessaramindError code=2 desc="_s + server};
    }
    void outcomes()
    {
        QFETCH(int, pushStatus);
        QFETCH(int, pullStatus);
        QFETCH(QByteArray, pulled);
        QFETCH(MirrorSyncState, state);
        QFETCH(QString, lastError);
        QFETCH(qint64, summaryNotes);
        QFETCH(QStringList, logLines);
        Fixture f;
        f.server.setReply("POST", kMirror, LocalHttpServer::Reply::json(pushStatus, kSummary));
        f.server.setReply("GET", kNotes, LocalHttpServer::Reply::json(pullStatus, pulled));
        QList<MirrorSyncState> states;
        // Connected before the run so that the change to syncing is recorded as well.
        connect(f.sync, &WorkspaceMirrorSync::mirrorSyncStateChanged, this, [&](MirrorSyncState s) { states << s; });
        const Timestamp before = Timestamp::now();
        f.run();

        // Exactly two changes are allowed: the start and one final state, also when only one half
        // failed.
        QCOMPARE(states, (QList<MirrorSyncState>{MirrorSyncState::syncing, state}));
        QCOMPARE(f.sync->lastMirrorSyncError().value_or(QString()), lastError);
        if (!lastError.isEmpty()) {
            // Worded in the language chosen afterwards, not the one of the failure.
            const InterfaceLanguage russian(AppLanguage::ru);
            const QString server = TessaramindError::serverError().userMessage();
            const QString expected = state == MirrorSyncState::failure ? server
                : pushStatus != 200 ? L10n::f(u"workspace.sync.push_failed_detail"_s, {server})
                                    : L10n::f(u"workspace.sync.pull_failed_detail"_s, {server});
            // Makes sure the two languages really differ; otherwise the next comparison would pass
            // without any rewording.
            QVERIFY(expected != lastError);
            QCOMPARE(f.sync->lastMirrorSyncError().value_or(QString()), expected);
        }
        if (summaryNotes < 0)
            QVERIFY(!f.sync->mirrorSummary());
        else
            QCOMPARE(f.sync->mirrorSummary()->notesUpserted, summaryNotes);
        // Only a complete failure leaves the time and description unset. A partial run counts as a
        // sync and sets both.
        if (state == MirrorSyncState::failure) {
            QVERIFY(!f.sync->lastMirrorSyncAt());
            QVERIFY(!f.sync->lastMirrorSyncDescription());
            QCOMPARE(f.model.errorMessage(),
                     std::optional(L10n::f(u"workspace.error.mirror_sync_failed"_s,
                                           {TessaramindError::serverError().userMessage()})));
        } else {
            // An empty optional compares as less than any value, so this also fails when no time
            // was recorded.
            QVERIFY(f.sync->lastMirrorSyncAt() >= before);
            QVERIFY(f.sync->lastMirrorSyncDescription());
        }
        // Push times are recorded only after a successful push.
        QCOMPARE(f.model.noteSyncRecord().size(), pushStatus == 200 ? 2 : 0);
        // Recognises the conflict row by its content. The run is a success, yet the window still
        // gets a message: 0 downloaded, 2 conflicts.
        if (pulled.contains("theirs"))
            QCOMPARE(f.model.errorMessage(),
                     std::optional(L10n::f(u"workspace.sync.pulled"_s, {qint64(0), qint64(2)})));
        // The two notes of the vault and the three pulled ones make 5. The list may follow after
        // the sync has ended, so the test waits for it.
        if (pulled.contains("N3"))
            QVERIFY(waitUntil([&] { return f.model.vaultNotes().size() == 5; }));

        const QString text = logText();
        QVERIFY2(text.contains(u"]  sync: start workspace=w1 vault="_s + f.dir.path() + u"/ noteCount=2\n"_s),
                 qPrintable(text));
        // The closing line break is part of the match, so a line with further text or a longer
        // number at its end would not pass.
        for (const QString& line : logLines)
            QVERIFY2(text.contains(u"] "_s + line + u'\n'), qPrintable(line + u"\n---\n"_s + text));
        TestFiles::drain();
    }

    void aSecondRunWhileOneRunsIsIgnored()
    {
        Fixture f;
        auto slow = LocalHttpServer::Reply::json(200, kSummary);
        // The delay keeps the first run under way while the second call is made.
        slow.delayMs = 200;
        f.server.setReply("POST", kMirror, slow);
        f.server.setReply("GET", kNotes, LocalHttpServer::Reply::json(200, "{}"));
        const QFuture<void> first = f.sync->syncActiveVaultMirror();
        // The run counts as started when the call returns, before any reply has arrived.
        QVERIFY(f.sync->isRunning());
        const QFuture<void> second = f.sync->syncActiveVaultMirror();
        // The ignored call returns a finished future. Waiting on it says nothing about the first
        // run.
        QVERIFY(second.isFinished());
        QVERIFY(waitFor(first));
        QCOMPARE(f.server.requests("POST", kMirror).size(), 1);
        QCOMPARE(f.server.requests("GET", kNotes).size(), 1);
        QCOMPARE(f.sync->mirrorSyncState(), MirrorSyncState::success);
        QVERIFY(!f.sync->isRunning());
        // Afterwards a new run starts again.
        f.run();
        // The count grows from 1 to 2, so the guard is released when a run ends.
        QCOMPARE(f.server.requests("POST", kMirror).size(), 2);
    }

    void oneSyncPerWindow()
    {
        WorkspaceViewModel model;
        // The addresses are compared: asking twice for one model must give the same object, not an
        // equal one.
        QCOMPARE(&WorkspaceMirrorSync::of(model), &WorkspaceMirrorSync::of(model));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestWorkspaceMirrorSync)
} // namespace tst_workspacemirrorsync
#include "tst_workspacemirrorsync.moc"
