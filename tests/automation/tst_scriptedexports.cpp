#include <QTest>

#include "automation/actionrunner.h"
#include "automation/scriptedexports.h"
#include "automation/scriptingbridge.h"
#include "automation/views/scriptedexportprogressview.h"
#include "automationtesting.h"
#include "foundation/isolatedtext.h"
#include "interfacelanguage.h"
#include "scriptingvaulttest.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace tst_scriptedexports {

// Exports that scripts and actions start stop when asked (Cancel in the progress
// window, the time limit of a script's run, the program's end), answer that they were
// stopped, and leave no file behind, not even a partly written one.
class TestScriptedExports : public ScriptingVaultTest {
    Q_OBJECT

    ScriptingBridge& bridge() { return ScriptingBridge::shared(); }
    ScriptedExports& exports() { return ScriptedExports::shared(); }

    // A document that takes a few seconds to export: many pages of paragraphs.
    static QString longDocument()
    {
        QString text;
        for (int i = 1; i <= 40000; ++i)
            text += QStringLiteral("Paragraph %1 with a few words of text to fill the line.\n\n").arg(i);
        return text;
    }

    // The names in the folder, temporary files of a save included.
    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Waits until the run has begun to paint.
    static bool painting(const ScriptedExportRunPtr& run)
    {
        return QTest::qWaitFor([&] { return run->progress()->fraction() > 0.0; }, 60000);
    }

    // The line of the progress window that names the run, under way or waiting its turn,
    // as the user finds it; null while the window lists no such run.
    static QLabel* lineOf(const ScriptedExportProgressView& view, const ScriptedExportRunPtr& run)
    {
        if (!view.window())
            return nullptr;
        const QStringList naming{
            L10n::f(QStringLiteral("automation.export_progress.label"), {IsolatedText::name(run->title())}),
            L10n::f(QStringLiteral("automation.export_progress.waiting"), {IsolatedText::name(run->title())})};
        for (QLabel* label : view.window()->findChildren<QLabel*>())
            if (naming.contains(label->text()))
                return label;
        return nullptr;
    }

    // The Stop Export button on the row of that line; null while no row names the run.
    static QPushButton* stopButtonOf(const ScriptedExportProgressView& view, const ScriptedExportRunPtr& run)
    {
        const QLabel* line = lineOf(view, run);
        return line ? line->parentWidget()->findChild<QPushButton*>() : nullptr;
    }

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        m_vault = m_root.filePath("Vault");
        QVERIFY(QDir().mkpath(m_vault));
        QVERIFY(QDir().mkpath(m_root.filePath("out")));
        openVault();
    }

    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(exports().runs().isEmpty(), 60000);
        for (const QString& name : entries(m_root.filePath("out")))
            QFile::remove(m_root.filePath("out/" + name));
    }

    void stoppedExportLeavesNoFile_data()
    {
        QTest::addColumn<int>("reason"); // ExportStopReason
        QTest::addColumn<bool>("existing"); // a file stood at the path before
        QTest::addColumn<QString>("message");
        QTest::newRow("progress window") << int(ExportStopReason::cancelled) << false
                                         << "Export abgebrochen: im Fortschrittsfenster gestoppt";
        QTest::newRow("progress window, file kept")
            << int(ExportStopReason::cancelled) << true << "Export abgebrochen: im Fortschrittsfenster gestoppt";
        QTest::newRow("time limit") << int(ExportStopReason::timeLimit) << false
                                    << "Export abgebrochen: Zeitlimit von 1 s überschritten";
        QTest::newRow("program ends") << int(ExportStopReason::quitting) << false
                                      << "Export abgebrochen: Programm wird beendet";
    }
    void stoppedExportLeavesNoFile()
    {
        QFETCH(int, reason);
        QFETCH(bool, existing);
        QFETCH(QString, message);
        showText(longDocument());
        const QString folder = m_root.filePath("out");
        const QString target = folder + "/front.pdf";
        if (existing)
            QVERIFY(TestFiles::writeFile(target, "the earlier export"));
        ScriptedExportProgressView view(exports());

        QFuture<ScriptedExportOutcome> future;
        {
            // A script's run: the scope gives it its time limit.
            const ScriptedExports::TimeLimitScope scope(ExportStopReason(reason) == ExportStopReason::timeLimit
                                                            ? std::chrono::milliseconds(1000)
                                                            : std::chrono::milliseconds(0));
            future = bridge().exportFrontDocumentRun("pdf", target);
        }
        QCOMPARE(exports().runs().size(), 1);
        const ScriptedExportRunPtr run = exports().runs().first();
        // The time limit may end the run before it paints at all.
        if (ExportStopReason(reason) != ExportStopReason::timeLimit)
            QVERIFY(painting(run));
        switch (ExportStopReason(reason)) {
        case ExportStopReason::cancelled: {
            QPushButton* button = stopButtonOf(view, run);
            QVERIFY(button);
            QCOMPARE(button->text(), L10n::f(QStringLiteral("automation.export_progress.cancel")));
            button->click();
            break;
        }
        case ExportStopReason::timeLimit: break; // it stops by itself
        case ExportStopReason::quitting:
            // Quitting closes every window first, the progress window too: that is no
            // Cancel of the user's.
            QVERIFY(view.window());
            view.window()->close();
            QVERIFY(!run->isStopped());
            exports().stopAllAndWait(ExportStopReason::quitting, std::chrono::seconds(30));
            QVERIFY(future.isFinished()); // answered before the program would go
            break;
        }
        const ScriptedExportOutcome outcome = awaitResult(future, 60000);
        QVERIFY(outcome.stopped());
        QCOMPARE(outcome.reason, std::optional(ExportStopReason(reason)));
        QCOMPARE(outcome.stopMessage(), message);
        QCOMPARE(entries(folder), existing ? QStringList{"front.pdf"} : QStringList());
        if (existing)
            QCOMPARE(readAll(target), QByteArray("the earlier export"));
        QVERIFY(exports().runs().isEmpty());
        QVERIFY(!stopButtonOf(view, run));
    }

    // Several exports at once: the window lists each with its own Stop Export. A stop
    // answers that run's caller at once, whether it waits its turn or is under way, and
    // the others go on and are written.
    void severalExportsEachStopsAlone()
    {
        showText(longDocument());
        ScriptedExportProgressView view(exports());
        const QString folder = m_root.filePath("out");
        QList<QFuture<ScriptedExportOutcome>> futures;
        for (const char* name : {"one.pdf", "two.pdf", "three.pdf"})
            futures.append(bridge().exportFrontDocumentRun("pdf", folder + '/' + name));
        showText("# Short\n\ntext");
        futures.append(bridge().exportFrontDocumentRun("pdf", folder + "/four.pdf"));
        const QList<ScriptedExportRunPtr> runs = exports().runs();
        QCOMPARE(runs.size(), 4);
        for (const ScriptedExportRunPtr& run : runs)
            QVERIFY(stopButtonOf(view, run));
        QVERIFY(painting(runs[0]));
        QVERIFY(!runs[1]->hasStarted());
        QVERIFY(lineOf(view, runs[0]) && lineOf(view, runs[2]));
        QCOMPARE(lineOf(view, runs[0])->text(),
                 L10n::f(QStringLiteral("automation.export_progress.label"),
                         {IsolatedText::name(QStringLiteral("one.pdf"))}));
        QCOMPARE(lineOf(view, runs[2])->text(),
                 L10n::f(QStringLiteral("automation.export_progress.waiting"),
                         {IsolatedText::name(QStringLiteral("three.pdf"))}));
        QTRY_VERIFY(view.window() && view.window()->isVisible());
        // The open window reads in a newly chosen language at once.
        for (AppLanguage language : {AppLanguage::ru, AppLanguage::fr}) {
            const InterfaceLanguage switched(language);
            const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(language));
            QCOMPARE(view.window()->windowTitle(), table.value(QStringLiteral("automation.export_progress.title")));
            const QLabel* line = lineOf(view, runs[2]);
            QVERIFY(line);
            QCOMPARE(line->text(), table.value(QStringLiteral("automation.export_progress.waiting"))
                                       .replace(QStringLiteral("%@"), IsolatedText::name(QStringLiteral("three.pdf"))));
            QCOMPARE(stopButtonOf(view, runs[2])->text(), table.value(QStringLiteral("automation.export_progress.cancel")));
        }

        // The one waiting its turn: answered at once, and it leaves the list.
        stopButtonOf(view, runs[1])->click();
        QVERIFY(futures[1].isFinished());
        QVERIFY(futures[1].result().stopped());
        QVERIFY(!stopButtonOf(view, runs[1]));
        // The one under way: answered at once too.
        stopButtonOf(view, runs[0])->click();
        QVERIFY(futures[0].isFinished());
        QCOMPARE(futures[0].result().reason, std::optional(ExportStopReason::cancelled));
        QVERIFY(stopButtonOf(view, runs[2]));
        QVERIFY(!futures[2].isFinished());

        // The others go on and are written.
        QVERIFY(awaitResult(futures[2], 120000).written());
        QVERIFY(awaitResult(futures[3], 120000).written());
        QVERIFY(readAll(folder + "/three.pdf").startsWith("%PDF"));
        QVERIFY(readAll(folder + "/four.pdf").startsWith("%PDF"));
        QVERIFY(!QFileInfo::exists(folder + "/one.pdf"));
        QVERIFY(!QFileInfo::exists(folder + "/two.pdf"));
        QTRY_VERIFY(!view.window()->isVisible());
    }

    void exportLeftAloneIsWritten()
    {
        showText("# Short\n\ntext");
        ScriptedExportProgressView view(exports());
        const ScriptedExports::TimeLimitScope scope(std::chrono::seconds(60));
        const QString target = m_root.filePath("out/short.pdf");
        const ScriptedExportOutcome outcome = awaitResult(bridge().exportFrontDocumentRun("pdf", target));
        QVERIFY(outcome.written());
        QVERIFY(readAll(target).startsWith("%PDF"));
        QVERIFY(exports().runs().isEmpty());
    }

    void stoppedActionsSaySo_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reply");
        QTest::newRow("current pdf") << "current-pdf"
                                     << "fail: PDF-Export abgebrochen — Export abgebrochen: Zeitlimit von 1 s "
                                        "überschritten: "
                + m_root.filePath("out/current.pdf");
        QTest::newRow("batch pdf") << "batch-pdf"
                                   << "fail: Batch-Export abgebrochen: 0 ok, 0 Fehler — Export abgebrochen: Zeitlimit "
                                      "von 1 s überschritten";
    }
    void stoppedActionsSaySo()
    {
        QFETCH(QString, action);
        QFETCH(QString, reply);
        showText(longDocument());
        const QString batch = m_root.filePath("batch");
        QVERIFY(TestFiles::writeFile(batch + "/long.md", longDocument().toUtf8()));
        QFuture<ActionResult> future;
        {
            const ScriptedExports::TimeLimitScope scope(std::chrono::milliseconds(1000));
            future = ActionRunner::run(action,
                                       {{"targetPath", m_root.filePath("out/current.pdf")},
                                        {"sourceFolder", batch},
                                        {"targetFolder", m_root.filePath("out")}});
        }
        const ActionResult result = awaitResult(future, 60000);
        QCOMPARE(ActionRunner::replyText(result), reply);
        QCOMPARE(entries(m_root.filePath("out")), QStringList());
    }
};

QUILLMERE_TEST_MAIN(TestScriptedExports)
} // namespace tst_scriptedexports
#include "tst_scriptedexports.moc"
