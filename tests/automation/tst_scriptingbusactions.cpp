/*
 * Drives the Export and RunAction calls of the scripting interface over the bus and compares the
 * caller's answer with the files on disk and the state inside the process. The service runs in the
 * test process, so the tests can also reach the shared ScriptedExports to shorten its time limit,
 * watch its runs and stop one. Exports take the document that showText puts in front; the two stop
 * tests fill it with 40000 paragraphs so that a run is still busy when stopped.
 */
#include "scriptingbusfixture.h"
#include "testregistry.h"

namespace tst_scriptingbusactions {

using namespace scriptingbusfixture;

// Exports and actions run over the bus: a PDF written, an export stopped at the script's
// time limit or in the progress window, and the scripted actions' answers.
class TestScriptingBusActions : public ScriptingBusTest {
    Q_OBJECT
private slots:
    void initTestCase() { ScriptingBusTest::initTestCase(); }
    void init() { ScriptingBusTest::init(); }
    void cleanupTestCase() { ScriptingBusTest::cleanupTestCase(); }

    void exportWritesPdf()
    {
        showText("# Front\n\ndocument");
        const QString target = m_root.filePath("front.pdf");
        // An empty format is accepted and still gives a PDF, told by the first bytes of the file.
        // An empty or a relative target is answered false.
        QCOMPARE(call("Export", {"", target}).out, QStringLiteral("(true,)"));
        QVERIFY(readAll(target).startsWith("%PDF"));
        QCOMPARE(call("Export", {"pdf", ""}).out, QStringLiteral("(false,)"));
        QCOMPARE(call("Export", {"pdf", "relative.pdf"}).out, QStringLiteral("(false,)"));
    }

    void exportStoppedAtTimeLimit()
    {
        // A document that takes longer to export than the script's time limit: the caller
        // hears that the export was stopped, and no file is left.
        QString text;
        for (int i = 1; i <= 40000; ++i)
            text += QStringLiteral("Paragraph %1 with a few words of text to fill the line.\n\n").arg(i);
        showText(text);
        const QString folder = m_root.filePath("limited");
        QVERIFY(QDir().mkpath(folder));
        // The message checked below names this limit as 1 s, so the two must change together.
        ScriptedExports::setScriptTimeLimitForTesting(std::chrono::milliseconds(1000));
        const Reply answer = call("Export", {"pdf", folder + "/front.pdf"});
        // Set back before the checks, because a failing QVERIFY returns from the test at once and
        // would leave the one-second limit to later exports.
        ScriptedExports::setScriptTimeLimitForTesting(std::chrono::minutes(10));
        QVERIFY(answer.exitCode != 0);
        QVERIFY2(answer.err.contains(ScriptingBusService::stoppedErrorName), qPrintable(answer.err));
        QVERIFY2(answer.err.contains("Export abgebrochen: Zeitlimit von 1 s überschritten"), qPrintable(answer.err));
        QTRY_VERIFY(ScriptedExports::shared().runs().isEmpty());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Of several Export calls, the one stopped in the progress window answers the
    // stopped error at once; the others are written.
    void stoppedExportOfSeveralAnswersAtOnce()
    {
        QString text;
        for (int i = 1; i <= 40000; ++i)
            text += QStringLiteral("Paragraph %1 with a few words of text to fill the line.\n\n").arg(i);
        showText(text);
        const QString folder = m_root.filePath("several");
        QVERIFY(QDir().mkpath(folder));
        // A connection of its own makes the test a further client of the service in this process.
        // The calls are asynchronous, so the test can go on while both exports run.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "exporting-caller");
        QVERIFY(other.isConnected());
        QList<QDBusPendingCall> calls;
        for (const char* name : {"one.pdf", "two.pdf"}) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), ScriptingBusService::objectPath,
                                               ScriptingBusService::interfaceName, "Export");
            message.setArguments({QStringLiteral("pdf"), folder + '/' + name});
            calls.append(other.asyncCall(message, 120000));
        }
        // Both runs must be listed before one is picked. The first run is taken to belong to the
        // first call, which is why calls[0] is expected to hold the error.
        QTRY_COMPARE(ScriptedExports::shared().runs().size(), 2);
        const ScriptedExportRunPtr first = ScriptedExports::shared().runs().first();
        // Progress above zero shows that the export is under way, so the stop hits a working run
        // and not one still waiting.
        QTRY_VERIFY(first->progress()->fraction() > 0.0);
        ScriptedExports::shared().stop(first, ExportStopReason::cancelled);
        QTRY_VERIFY_WITH_TIMEOUT(calls[0].isFinished(), 2000);
        QCOMPARE(calls[0].reply().errorName(), ScriptingBusService::stoppedErrorName);
        QCOMPARE(calls[0].reply().errorMessage(), QStringLiteral("Export abgebrochen: im Fortschrittsfenster gestoppt"));
        QTRY_VERIFY_WITH_TIMEOUT(calls[1].isFinished(), 120000);
        QCOMPARE(calls[1].reply().arguments().value(0).toBool(), true);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"two.pdf"});
        QDBusConnection::disconnectFromBus("exporting-caller");
    }

    // Qt Test calls this before init() runs for the rows, so m_vault and m_root must be set by
    // then and must not change in init(), or the expected paths would be wrong.
    void runActions_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("reply"); // the start of the answer
        QTest::newRow("daily") << "daily-note"
                               << ""
                               << "ok: Tagesnotiz angelegt — " + m_vault + '/';
        // Entries are parted at ';' and each one at its first '=', so attendees gets the value
        // A=B, which runActions looks for in the note. The empty entry, the x without '=' and the
        // y without a value must not make the action fail.
        QTest::newRow("meeting") << "meeting-note"
                                 << " title = Plan ; attendees=A=B ;; x ; y="
                                 << "ok: Meeting-Note angelegt — " + m_vault + '/';
        QTest::newRow("meeting without title") << "meeting-note"
                                               << ""
                                               << "fail: Titel fehlt";
        // The file name comes from the clipboard text "Diktat eins" that runActions sets.
        QTest::newRow("voice") << "voice-to-note"
                               << ""
                               << "ok: Sprachnotiz angelegt — " + m_vault + "/diktat-eins.md";
        QTest::newRow("front matter") << "frontmatter-validator"
                                      << ""
                                      << "ok: Frontmatter ergänzt — title, created, tags";
        QTest::newRow("current pdf") << "current-pdf"
                                     << "targetPath=" + m_root.filePath("action.pdf")
                                     << "ok: PDF exportiert — " + m_root.filePath("action.pdf");
        QTest::newRow("batch pdf") << "batch-pdf"
                                   << "sourceFolder=" + m_vault + ";targetFolder=" + m_root.filePath("batch")
                                   << "ok: Batch-Export: ";
        QTest::newRow("weekly report") << "weekly-stats"
                                       << ""
                                       << "ok: Wort-Report: ";
        QTest::newRow("mail") << "mail-to-note"
                              << ""
                              << "fail: ";
        QTest::newRow("unknown") << "nope"
                                 << ""
                                 << "unknown action: nope";
        QTest::newRow("empty id") << ""
                                  << ""
                                  << "unknown action: ";
        QTest::newRow("skill") << "skill:x"
                               << ""
                               << "unknown action: skill:x";
    }
    void runActions()
    {
        QFETCH(QString, id);
        QFETCH(QString, params);
        QFETCH(QString, reply);
        showText("Some text");
        QGuiApplication::clipboard()->setText("Diktat eins");
        const Reply answer = call("RunAction", {id, params});
        // A failed or unknown action is still a normal reply, told apart by its text, so the exit
        // code is 0 for each row.
        QCOMPARE(answer.exitCode, 0);
        QVERIFY2(answer.out.startsWith("('" + reply), qPrintable(answer.out));
        // The row without a title makes no note and is left out. In the printed answer the path
        // follows the dash, and chopped(3) takes off the closing quote, comma and bracket.
        if (id == "meeting-note" && !params.isEmpty()) {
            // The note is open in the window.
            const QString path = answer.out.section(" — ", 1).chopped(3);
            QCOMPARE(m_model->document()->fileURL(), path);
            QVERIFY(readAll(path).contains("attendees: [A=B]"));
        }
    }
};

QUILLMERE_TEST_MAIN(TestScriptingBusActions)
} // namespace tst_scriptingbusactions
#include "tst_scriptingbusactions.moc"
