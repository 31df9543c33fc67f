#include <QTemporaryDir>
#include <QTest>

#include "automation/actionrunner.h"
#include "automation/scriptingbridge.h"
#include "automationtesting.h"
#include "localhttpserver.h"
#include "platform/workspacemirrorsync.h"
#include "platformtestkit.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "workspace/workspaceviewmodel.h"

using namespace Qt::StringLiterals;

// The mirror-sync action and the SyncVault command answer with the sync's outcome: a
// failed push or pull is reported as a failure, not as success.
class TestMirrorSyncAction : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void outcome_data()
    {
        QTest::addColumn<int>("pushStatus");
        QTest::addColumn<int>("pullStatus");
        QTest::addColumn<bool>("success");
        QTest::newRow("both succeed") << 200 << 200 << true;
        QTest::newRow("pull fails") << 200 << 500 << false;
        QTest::newRow("both fail") << 500 << 500 << false;
    }
    void outcome()
    {
        QFETCH(int, pushStatus);
        QFETCH(int, pullStatus);
        QFETCH(bool, success);
        PlatformServerKit kit;
        QTemporaryDir dir;
        WorkspaceViewModel model;
        // The window's sync talks to the test's server.
        new WorkspaceMirrorSync(model, *kit.service);
        QVERIFY(TestFiles::writeFile(dir.filePath(u"A.md"_s), "# A\n"));
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        QVERIFY(waitUntil([&] { return !model.indexBuildProgress(); }));
        TestFiles::drain();
        model.setMirrorWorkspace(u"w1"_s);
        const QByteArray summary =
            R"({"success":true,"workspace_id":"w1","notes_upserted":1,"links_upserted":0,"properties_upserted":0,"deleted":0})";
        kit.server.setReply("POST", "/scrivlet/v1/workspaces/w1/mirror",
                            LocalHttpServer::Reply::json(pushStatus, summary));
        kit.server.setReply("GET", "/scrivlet/v1/workspaces/w1/notes", LocalHttpServer::Reply::json(pullStatus, "{}"));

        const ActionResult result = awaitResult(ActionRunner::run(u"tessaramind-sync"_s, {}));
        QCOMPARE(result.success, success);
        QCOMPARE(result.message, success ? u"Vault gespiegelt"_s : u"Sync fehlgeschlagen"_s);
        if (!success)
            QVERIFY(result.detail && !result.detail->isEmpty());
        QCOMPARE(awaitResult(ScriptingBridge::shared().syncVault()), success);
        TestFiles::drain();
    }
};

QTEST_MAIN(TestMirrorSyncAction)
#include "tst_mirrorsyncaction.moc"
