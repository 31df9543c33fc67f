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
#include "testregistry.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_mirrorsyncaction {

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
        QTest::addColumn<bool>("scripted"); // started by a script's call, not the window
        QTest::newRow("both succeed") << 200 << 200 << true << false;
        QTest::newRow("pull fails") << 200 << 500 << false << false;
        QTest::newRow("both fail") << 500 << 500 << false << false;
        QTest::newRow("push fails") << 500 << 200 << false << false;
        QTest::newRow("both succeed, scripted") << 200 << 200 << true << true;
        QTest::newRow("push fails, scripted") << 500 << 200 << false << true;
        QTest::newRow("both fail, scripted") << 500 << 500 << false << true;
    }
    void outcome()
    {
        QFETCH(int, pushStatus);
        QFETCH(int, pullStatus);
        QFETCH(bool, success);
        QFETCH(bool, scripted);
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

        // The window shows each message it publishes in an alert.
        QStringList alerts;
        QObject::connect(&model, &WorkspaceViewModel::errorMessageChanged, &model, [&] {
            if (model.errorMessage() && !model.errorMessage()->isEmpty())
                alerts.append(*model.errorMessage());
        });
        QFuture<ActionResult> run;
        {
            std::optional<WorkspaceViewModel::ScriptedCall> call;
            if (scripted)
                call.emplace();
            run = ActionRunner::run(u"tessaramind-sync"_s, {});
        }
        const ActionResult result = awaitResult(run);
        // A script gets the outcome in its answer and no alert waits for a person; the
        // window's own run shows a failed push.
        if (scripted)
            QCOMPARE(alerts, QStringList());
        else
            QCOMPARE(alerts.isEmpty(), pushStatus == 200);
        QCOMPARE(result.success, success);
        QCOMPARE(result.message, success ? u"Vault gespiegelt"_s : u"Sync fehlgeschlagen"_s);
        if (!success)
            QVERIFY(result.detail && !result.detail->isEmpty());
        QCOMPARE(awaitResult(ScriptingBridge::shared().syncVault()), success);
        TestFiles::drain();
    }
};

QUILLMERE_TEST_MAIN(TestMirrorSyncAction)
} // namespace tst_mirrorsyncaction
#include "tst_mirrorsyncaction.moc"
