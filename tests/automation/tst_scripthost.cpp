/*
 * Runs small shell scripts through ActionRunner against a temporary vault and checks what comes
 * back: the note made from a script's output files, the message of a failed run, and which
 * processes and files are left afterwards. initTestCase points ScriptHost at a temporary scripts
 * folder and opens the vault in one view model, which the tests share until cleanupTestCase drops
 * it. A test writes its script into that folder, starts it by name and waits for the ActionResult
 * with awaitResult. The time limit is global state, so it is set again before each test.
 */
#include <QTest>

#include "automation/actionrunner.h"
#include "automation/scripthost.h"
#include "automation/scriptingbridge.h"
#include "automationtesting.h"
#include "settings/vaultenumerationmode.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "workspace/workspaceviewmodel.h"

#include <QTemporaryDir>

#include <csignal>

namespace tst_scripthost {

// The action scripts: run with /bin/sh from the scripts folder, fed through files in a
// private folder, drained, and ended at the time limit.
class TestScriptHost : public QObject {
    Q_OBJECT

    QTemporaryDir m_scripts;
    QTemporaryDir m_vault;
    // Declared after the two folders, so it is destroyed before they are removed, even if
    // cleanupTestCase did not get to reset it.
    std::unique_ptr<WorkspaceViewModel> m_model;

    // Takes the name without ".sh", as the runner takes it. QVERIFY returns from this helper
    // alone: after a failed write the test is marked as failed, but the caller still goes on to
    // run the script.
    void writeScript(const QString& name, const QByteArray& body)
    {
        QVERIFY(TestFiles::writeFile(m_scripts.filePath(name + ".sh"), body));
    }

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        ScriptHost::setScriptsFolderForTesting(m_scripts.path());
        m_model = std::make_unique<WorkspaceViewModel>();
        m_model->openVault(m_vault.path(), VaultEnumerationMode::lazyTree);
        QVERIFY(m_model->activeVault());
        // The tests hand no view model to the actions, so the shared bridge must have taken up
        // this one by itself.
        QCOMPARE(ScriptingBridge::shared().activeViewModel(), m_model.get());
    }

    // Qt Test calls this before each test function and data row. It undoes the 500 ms of
    // hungScriptIsKilled, which would cut later scripts short.
    void init() { ScriptHost::setTimeLimit(std::chrono::seconds(20)); }

    void scriptMakesNote()
    {
        // The script answers through two files whose paths it finds in its environment, one for
        // the note's name and one for its text. The line break that ends the name must not get
        // into the file name, while the colon and the space stay.
        writeScript("clip",
                    "printf 'Clip: Seite\\n' > \"$SCRIVLET_OUT_FILENAME_PATH\"\n"
                    "printf '# Seite\\n\\nText ünïcode' > \"$SCRIVLET_OUT_CONTENT_PATH\"\n");
        const ActionResult first = awaitResult(ActionRunner::runScriptThenMakeNote("clip", "Web-Clipping angelegt"));
        QVERIFY2(first.success, qPrintable(first.message));
        QCOMPARE(first.message, QStringLiteral("Web-Clipping angelegt"));
        const QString path = m_vault.filePath("Clip: Seite.md");
        QCOMPARE(first.detail, path);
        QCOMPARE(readAll(path), QByteArray("# Seite\n\nText ünïcode"));
        QCOMPARE(m_model->document()->fileURL(), path);

        // The same name again: the new content takes a free name, the first stays.
        const ActionResult second = awaitResult(ActionRunner::runScriptThenMakeNote("clip", "Web-Clipping angelegt"));
        QVERIFY(second.success);
        QCOMPARE(second.detail, m_vault.filePath("Clip: Seite 2.md"));
        QCOMPARE(readAll(path), QByteArray("# Seite\n\nText ünïcode"));
    }

    void scriptOutputFaults_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The bodies in this table all exit with 0, so the failure has to come from the output and
        // not from the exit code.
        QTest::newRow("no output files") << QByteArray("exit 0\n") << "Skript-Output fehlt";
        // The name file is not empty: it holds two spaces, a line break and a tab, which count as
        // blank only once trimmed. The content file is created empty, so missing output cannot be
        // the reason.
        QTest::newRow("blank name") << QByteArray("printf '  \\n\\t' > \"$SCRIVLET_OUT_FILENAME_PATH\"\n"
                                                  ": > \"$SCRIVLET_OUT_CONTENT_PATH\"\n")
                                    << "Skript lieferte leeren Dateinamen";
        QTest::newRow("name leaves the vault") << QByteArray("echo ../../escaped > \"$SCRIVLET_OUT_FILENAME_PATH\"\n"
                                                             "echo x > \"$SCRIVLET_OUT_CONTENT_PATH\"\n")
                                               << "Note konnte nicht angelegt werden";
        QTest::newRow("absolute name") << QByteArray("echo /tmp/escaped > \"$SCRIVLET_OUT_FILENAME_PATH\"\n"
                                                     "echo x > \"$SCRIVLET_OUT_CONTENT_PATH\"\n")
                                       << "Note konnte nicht angelegt werden";
    }
    void scriptOutputFaults()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // The script first records the path it was given, in the scripts folder, which outlives
        // the run. The test needs it to find the run's own folder afterwards.
        writeScript("faulty",
                    "echo \"$SCRIVLET_OUT_FILENAME_PATH\" > \"" + m_scripts.filePath("seen").toUtf8() + "\"\n" + body);
        const ActionResult result = awaitResult(ActionRunner::runScriptThenMakeNote("faulty", "ok"));
        QVERIFY(!result.success);
        QCOMPARE(result.message, message);
        const QString namePath = QString::fromUtf8(readAll(m_scripts.filePath("seen"))).trimmed();
        QVERIFY(namePath.contains("/quillmere-out-name-"));
        if (message == "Skript-Output fehlt")
            QCOMPARE(result.detail, "Erwartet: " + namePath);
        // The run's folder and both files are gone.
        QVERIFY(!QFileInfo::exists(QFileInfo(namePath).path()));
        QVERIFY(!QFileInfo::exists(m_vault.filePath("../escaped.md")));
        QVERIFY(!QFileInfo::exists("/tmp/escaped.md"));
    }

    // The front document reaches the script only as files only this user can read;
    // its text is never part of a command.
    void frontDocumentFilesArePrivate()
    {
        // Title and text hold shell substitutions, $(...) and backticks, that would create this
        // marker if a shell evaluated them.
        const QString marker = m_scripts.filePath("spliced");
        m_model->createNewDocument();
        m_model->updateTitle("$(touch " + marker + ")");
        m_model->updateContent("- [ ] @todo `touch " + marker + "`");
        // The file modes travel back as the error message: the script prints them after "error: "
        // and exits with 1, and the result's message is the rest of that line. 600 is expected for
        // the two files and 700 for their folder, which stands between them.
        writeScript("todo",
                    "echo \"error: $(stat -c %a \"$SCRIVLET_CONTENT_PATH\") "
                    "$(stat -c %a \"$(dirname \"$SCRIVLET_CONTENT_PATH\")\") "
                    "$(stat -c %a \"$SCRIVLET_DOCNAME_PATH\")\" >&2\n"
                    "cat \"$SCRIVLET_CONTENT_PATH\" > \""
                        + m_scripts.filePath("content").toUtf8()
                        + "\"\n"
                          "exit 1\n");
        const ActionResult result =
            awaitResult(ActionRunner::runScriptWithFrontDocument("todo", "Aufgaben uebertragen"));
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("600 700 600"));
        QCOMPARE(QString::fromUtf8(readAll(m_scripts.filePath("content"))), m_model->document()->content());
        QVERIFY(!QFileInfo::exists(marker));
    }

    void hungScriptIsKilled()
    {
        ScriptHost::setTimeLimit(std::chrono::milliseconds(500));
        const QString pidFile = m_scripts.filePath("child.pid");
        // Both the shell and a child of it are alive when the limit passes; $! is the child's
        // process id.
        writeScript("hang", "sleep 300 &\necho $! > \"" + pidFile.toUtf8() + "\"\nwait\n");
        QElapsedTimer clock;
        clock.start();
        const ActionResult result = awaitResult(ActionRunner::runScriptThenMakeNote("hang", "x"));
        // Far below the 300 s sleep and also below the usual 20 s limit, so passing shows that the
        // shortened limit was applied.
        QVERIFY(clock.elapsed() < 15000);
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("Externe App reagiert nicht (Timeout)."));
        // What the script started is gone too.
        const pid_t child = readAll(pidFile).trimmed().toInt();
        // toInt gives 0 for text that is no number, and kill with process id 0 would address the
        // test's own process group.
        QVERIFY(child > 0);
        // Signal 0 delivers nothing and just tells whether the process exists. The check is
        // repeated for a while because an ended process keeps its id until it is reaped, which can
        // come after the result.
        QTRY_VERIFY(::kill(child, 0) != 0);
    }

    // A script that leaves something running in the background and exits: what it left
    // ends with its run, whether or not it still holds the script's error output.
    void backgroundChildrenEndWithTheRun_data()
    {
        QTest::addColumn<QByteArray>("start");
        // This sleep inherits the script's output pipes, so waiting for the end of the output
        // would take 300 s.
        QTest::newRow("holding the error output") << QByteArray(R"(sleep 300 &)");
        QTest::newRow("detached from the output") << QByteArray(R"(sleep 300 >/dev/null 2>&1 </dev/null &)");
        // The inner shell notes the id of its own child in "$P.inner". The loop holds the script
        // back until that file has content, so the script cannot exit before the grandchild
        // exists.
        QTest::newRow("a grandchild") << QByteArray(R"(sh -c 'sleep 300 & echo $! > "$P.inner"; wait' &
while [ ! -s "$P.inner" ]; do sleep 0.05; done)");
    }
    void backgroundChildrenEndWithTheRun()
    {
        QFETCH(QByteArray, start);
        const QString pidFile = m_scripts.filePath("background.pid");
        // The rows share these file names. A leftover ".inner" would let the waiting loop pass at
        // once and send the check below after an old process id.
        QFile::remove(pidFile);
        QFile::remove(pidFile + ".inner");
        writeScript("leave", "export P=\"" + pidFile.toUtf8() + "\"\n" + start + "\necho $! > \"$P\"\nexit 0\n");
        const ActionResult result =
            awaitResult(ActionRunner::runScriptWithFrontDocument("leave", "Aufgaben uebertragen"));
        QVERIFY(result.success);
        const pid_t child = readAll(pidFile).trimmed().toInt();
        QVERIFY(child > 0);
        QTRY_VERIFY(::kill(child, 0) != 0);
        if (QFileInfo::exists(pidFile + ".inner")) {
            const pid_t grandchild = readAll(pidFile + ".inner").trimmed().toInt();
            QVERIFY(grandchild > 0);
            QTRY_VERIFY(::kill(grandchild, 0) != 0);
        }
    }

    void talkativeScriptDoesNotStall()
    {
        // 3,000,000 bytes on each stream are far more than a pipe holds, so the script blocks
        // unless both are drained while it runs. Reading standard output to its end first would
        // stall too, as it ends only after the error output is written.
        writeScript("loud",
                    "head -c 3000000 /dev/zero | tr '\\0' x\n"
                    "head -c 3000000 /dev/zero | tr '\\0' y >&2\n"
                    "exit 0\n");
        const ActionResult result =
            awaitResult(ActionRunner::runScriptWithFrontDocument("loud", "Aufgaben uebertragen"));
        QVERIFY(result.success);
        QCOMPARE(result.message, QStringLiteral("Aufgaben uebertragen"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The bytes 377 and 376 (octal) cannot occur in UTF-8, so despite the "error: " in front
        // the general message is used.
        QTest::newRow("not utf-8") << "bad" << QByteArray("printf 'error: \\377\\376' >&2\nexit 2\n")
                                   << "Aktion fehlgeschlagen.";
        QTest::newRow("silent failure") << "quiet" << QByteArray("exit 4\n") << "Aktion fehlgeschlagen.";
        QTest::newRow("translated") << "03-mail-to-note"
                                    << QByteArray("echo 'execution error: Mail got an error (-609)' >&2\nexit 1\n")
                                    << "Mail.app ist nicht erreichbar — bitte öffnen und eine Mail auswählen.";
        // With an empty body failures() writes no file, so the script is really absent.
        QTest::newRow("missing") << "absent" << QByteArray() << "Skript fehlt im Bundle";
    }
    void failures()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        if (!body.isEmpty())
            writeScript(script, body);
        const ActionResult result = awaitResult(ActionRunner::runScriptWithFrontDocument(script, "ok"));
        QVERIFY(!result.success);
        QCOMPARE(result.message, message);
    }

    // Mail, Safari and Reminders are not there: the actions fail with the reason and no
    // script runs, even one that would succeed.
    void unavailableActionsRunNothing()
    {
        const QString ran = m_scripts.filePath("ran");
        // failures() does run a script of this name through runScriptWithFrontDocument; here the
        // action is started by its own name through run(), which has to stop before the script.
        writeScript("03-mail-to-note", "touch \"" + ran.toUtf8() + "\"\n");
        const ActionResult result = awaitResult(ActionRunner::run(QStringLiteral("mail-to-note"), {}));
        QVERIFY(!result.success);
        QVERIFY2(result.message.contains("Linux"), qPrintable(result.message));
        QVERIFY(!QFileInfo::exists(ran));
        QVERIFY(ActionRunner::replyText(result).startsWith("fail: "));
    }

    void cleanupTestCase() { m_model.reset(); }
};

QUILLMERE_TEST_MAIN(TestScriptHost)
} // namespace tst_scripthost
#include "tst_scripthost.moc"
