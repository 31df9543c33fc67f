#include "scriptingbusfixture.h"
#include "testregistry.h"

namespace tst_scriptingbuscallers {

using namespace scriptingbusfixture;

// Who is answered, and when: callers of another user refused, the interface switched
// off, new callers, and calls answered while a modal dialog is up, a long file is read
// or a long note's words are counted.
class TestScriptingBusCallers : public ScriptingBusTest {
    Q_OBJECT
private slots:
    void initTestCase() { ScriptingBusTest::initTestCase(); }
    void init() { ScriptingBusTest::init(); }
    void cleanupTestCase() { ScriptingBusTest::cleanupTestCase(); }

    // A caller of another user is refused by the service, whatever it asks; the program's
    // own user is served meanwhile.
    void otherUserIsRefused()
    {
        if (m_busForEveryUser.state() != QProcess::Running)
            QSKIP("calling as another user needs root");
        const QString refusal = "Only the same user may script this program";
        const Reply refused = call("Ping", {}, 0, true);
        QVERIFY(refused.exitCode != 0);
        QVERIFY2(refused.err.contains("AccessDenied") && refused.err.contains(refusal), qPrintable(refused.err));
        const Reply made = call("MakeNote", {m_vault, "Refused", "x"}, 0, true);
        QVERIFY(made.exitCode != 0);
        QVERIFY2(made.err.contains(refusal), qPrintable(made.err));
        QVERIFY(!QFileInfo::exists(m_vault + "/Refused.md"));
        QCOMPARE(call("Ping").out, QStringLiteral("('pong',)"));
    }

    void switchedOff()
    {
        ScriptingBusService::setEnabled(false);
        const Reply refused = call("Ping");
        QVERIFY(refused.exitCode != 0);
        QVERIFY2(refused.err.contains("AccessDenied"), qPrintable(refused.err));
        ScriptingBusService::setEnabled(true);
        QCOMPARE(call("Ping").out, QStringLiteral("('pong',)"));
    }

    // OpenDocument of a long file answers once its tab shows it; the file is read on a
    // pool thread meanwhile (held up here until the test lets it go), and other calls
    // are answered at once.
    void otherCallsAreAnsweredWhileALongFileIsRead()
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "reading-caller");
        QVERIFY(other.isConnected());
        const QString path = m_root.filePath("Long.md");
        const QByteArray bytes = QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9 line\r\n").repeated(2000);
        QVERIFY(TestFiles::writeFile(path, bytes));
        const QString broken = m_root.filePath("Broken.md");
        QVERIFY(TestFiles::writeFile(broken, QByteArray("caf\xE9\n").repeated(100)));
        showText("shown before");
        DocumentLoads& loads = m_model->documentLoads();
        loads.setBackgroundBytes(0);
        auto gate = std::make_shared<QSemaphore>();
        loads.setBeforeReadForTesting([gate] { gate->acquire(); });
        QDBusMessage open = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                           ScriptingBusService::objectPath,
                                                           ScriptingBusService::interfaceName, "OpenDocument");
        open.setArguments({path});
        const QDBusPendingCall opening = other.asyncCall(open, 120000);
        QTRY_VERIFY(loads.isReading());

        QCOMPARE(callOver(other, "Ping").arguments().value(0).toString(), QStringLiteral("pong"));
        // The note asked for is in front already, waiting for its file.
        QCOMPARE(callOver(other, "ReadContent").arguments().value(0).toString(), QString());
        QCOMPARE(call("Ping").out, QStringLiteral("('pong',)"));
        QVERIFY(!opening.isFinished());

        gate->release(10);
        QTRY_VERIFY(opening.isFinished());
        QCOMPARE(opening.reply().arguments().value(0).toBool(), true);
        QCOMPARE(m_model->document()->fileURL(), std::optional<QString>(path));
        QCOMPARE(m_model->document()->content().toUtf8(), bytes);
        QCOMPARE(callOver(other, "ReadPath").arguments().value(0).toString(), path);

        // A long file that cannot be read is answered false, with no alert in the window.
        const std::optional<QString> errorBefore = m_model->errorMessage();
        QCOMPARE(callOver(other, "OpenDocument", {broken}).arguments().value(0).toBool(), false);
        QCOMPARE(m_model->errorMessage(), errorBefore);
        QCOMPARE(m_model->document()->fileURL(), std::optional<QString>(path));

        loads.setBeforeReadForTesting({});
        loads.setBackgroundBytes(DocumentLoads::defaultBackgroundBytes);
        QDBusConnection::disconnectFromBus("reading-caller");
    }

    void callsOfNewCallersWaitForNothing()
    {
        // Several calls of a caller not yet known are all answered once the bus has
        // named its user, in order.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "new-caller");
        QVERIFY(other.isConnected());
        showText("one two three");
        QList<QDBusPendingCall> pending;
        for (const char* method : {"Ping", "ReadWordCount", "ReadContent"}) {
            const QDBusMessage message = QDBusMessage::createMethodCall(
                QDBusConnection::sessionBus().baseService(), ScriptingBusService::objectPath,
                ScriptingBusService::interfaceName, method);
            pending.append(other.asyncCall(message));
        }
        QTRY_VERIFY(std::all_of(pending.begin(), pending.end(), [](const QDBusPendingCall& c) { return c.isFinished(); }));
        QCOMPARE(pending.at(0).reply().arguments().value(0).toString(), QStringLiteral("pong"));
        QCOMPARE(pending.at(1).reply().arguments().value(0).toLongLong(), 3);
        QCOMPARE(pending.at(2).reply().arguments().value(0).toString(), QStringLiteral("one two three"));
        QDBusConnection::disconnectFromBus("new-caller");
    }

    void answersWhileAModalDialogIsUp_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("loaded"); // text the front document then holds; empty: none
        const QString folder = m_root.filePath("Folder");
        QDir().mkpath(folder);
        const QString fifo = m_root.filePath("pipe.md");
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        const QString latin1 = m_root.filePath("latin1.md");
        TestFiles::writeFile(latin1, "caf\xe9");
        const QString word = m_root.filePath("letter.docx");
        TestFiles::writeFile(word, OfficeFixtures::docx("<w:p><w:r><w:t>Hello from Word</w:t></w:r></w:p>"));
        const QString sheet = m_root.filePath("sheet.xlsx");
        TestFiles::writeFile(sheet, OfficeFixtures::xlsx({{"Sales", R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"}},
                                                         {"Cell from Excel"}));
        const QString broken = m_root.filePath("broken.docx");
        TestFiles::writeFile(broken, "PK\x03\x04 not a package");
        const QString notASheet = m_root.filePath("numbers.xlsx");
        QByteArray noise(4096, '\0');
        QRandomGenerator random(74);
        for (char& byte : noise)
            byte = char(random.bounded(256));
        TestFiles::writeFile(notASheet, noise);
        const QString brokenSheet = m_root.filePath("broken.xlsx");
        TestFiles::writeFile(brokenSheet, "PK\x03\x04 not a package");

        QTest::newRow("sync without cloud workspace") << "SyncVault" << QStringList() << "(false,)" << "";
        QTest::newRow("open a folder") << "OpenDocument" << QStringList{folder} << "(false,)" << "";
        QTest::newRow("open a FIFO") << "OpenDocument" << QStringList{fifo} << "(false,)" << "";
        QTest::newRow("open invalid UTF-8") << "OpenDocument" << QStringList{latin1} << "(false,)" << "";
        QTest::newRow("open a Word file") << "OpenDocument" << QStringList{word} << "(true,)" << "Hello from Word";
        QTest::newRow("open an Excel file") << "OpenDocument" << QStringList{sheet} << "(true,)" << "Cell from Excel";
        QTest::newRow("open a broken Word file") << "OpenDocument" << QStringList{broken} << "(false,)" << "";
        QTest::newRow("open random bytes named .xlsx") << "OpenDocument" << QStringList{notASheet} << "(false,)"
                                                       << "";
        QTest::newRow("open a broken Excel file") << "OpenDocument" << QStringList{brokenSheet} << "(false,)"
                                                  << "";
        QTest::newRow("make a hidden note") << "MakeNote" << QStringList{m_vault, "sub/", ""} << "('',)" << "";
        QTest::newRow("mirror sync action") << "RunAction" << QStringList{"tessaramind-sync", ""} << "('fail: " << "";
    }

    // A script's call never waits for a person: while a modal dialog runs its own loop,
    // each call is answered within a second and opens no alert in the window.
    void answersWhileAModalDialogIsUp()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, arguments);
        QFETCH(QString, reply);
        QFETCH(QString, loaded);
        showText("front");
        const qsizetype tabs = m_model->openTabs().size();
        QStringList alerts;
        connect(m_model.get(), &WorkspaceViewModel::errorMessageChanged, this, [&] {
            if (m_model->errorMessage() && !m_model->errorMessage()->isEmpty())
                alerts.append(*m_model->errorMessage());
        });
        QDialog dialog;
        Reply answer;
        QTimer::singleShot(0, &dialog, [&] {
            answer = call(method, arguments, 1);
            dialog.reject();
        });
        dialog.exec();
        disconnect(m_model.get(), &WorkspaceViewModel::errorMessageChanged, this, nullptr);
        QVERIFY2(answer.exitCode == 0, qPrintable(answer.err));
        QVERIFY2(answer.out.startsWith(reply), qPrintable(answer.out));
        QCOMPARE(alerts, QStringList());
        if (!loaded.isEmpty()) {
            QVERIFY2(m_model->document()->content().contains(loaded), qPrintable(m_model->document()->content()));
            QVERIFY(!m_model->document()->fileURL());
        } else {
            QCOMPARE(m_model->document()->content(), QStringLiteral("front"));
            QCOMPARE(m_model->openTabs().size(), tabs);
        }
    }

    // ReadWordCount of a long note just opened: counting it takes seconds, which the
    // window does not wait for; the answer comes once the count is done, and the window
    // turns and other calls are answered meanwhile. While the file is still being read,
    // the count is that of the note shown. The read and the pool that counts texts are
    // held up here until the test lets them go.
    void wordCountOfALongNoteLeavesTheWindowTurning()
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "counting-caller");
        QVERIFY(other.isConnected());
        const QString path = m_root.filePath("Counted.md");
        // Eight words a line.
        const QByteArray bytes = QByteArray("Grüße aus café naïve 😀 — zwei\tWörter\r\n").repeated(100000);
        QVERIFY(TestFiles::writeFile(path, bytes));
        showText("shown before");
        DocumentLoads& loads = m_model->documentLoads();
        QThreadPool& pool = DocumentTextJob::pool();
        auto reading = std::make_shared<QSemaphore>();
        auto counting = std::make_shared<QSemaphore>();
        const auto release = qScopeGuard([&] {
            counting->release(pool.maxThreadCount());
            reading->release(10);
            loads.setBeforeReadForTesting({});
            loads.setBackgroundBytes(DocumentLoads::defaultBackgroundBytes);
            QDBusConnection::disconnectFromBus("counting-caller");
        });
        loads.setBackgroundBytes(0);
        loads.setBeforeReadForTesting([reading] { reading->acquire(); });
        QDBusMessage open =
            QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), ScriptingBusService::objectPath,
                                           ScriptingBusService::interfaceName, "OpenDocument");
        open.setArguments({path});
        const QDBusPendingCall opening = other.asyncCall(open, 120000);
        QTRY_VERIFY(loads.isReading());
        // The note asked for is in front at once, waiting for its file: no words yet, and
        // the answer comes at once.
        QVERIFY(m_model->activeTab()->openingFile());
        QCOMPARE(callOver(other, "ReadWordCount").arguments().value(0).toLongLong(), 0);

        for (int i = 0; i < pool.maxThreadCount(); ++i)
            pool.start([counting] { counting->acquire(); });
        QTRY_COMPARE(pool.activeThreadCount(), pool.maxThreadCount());
        reading->release(10);
        QTRY_VERIFY(opening.isFinished());
        QCOMPARE(opening.reply().arguments().value(0).toBool(), true);

        int turns = 0;
        QTimer turning;
        turning.setInterval(1);
        connect(&turning, &QTimer::timeout, this, [&turns] { ++turns; });
        const QDBusPendingCall count = other.asyncCall(
            QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), ScriptingBusService::objectPath,
                                           ScriptingBusService::interfaceName, "ReadWordCount"),
            120000);
        turning.start();
        QTRY_VERIFY(turns >= 50);
        QCOMPARE(callOver(other, "ReadName").arguments().value(0).toString(), QStringLiteral("Counted"));
        QVERIFY(callOver(other, "ReadContent").arguments().value(0).toString().toUtf8() == bytes);
        QVERIFY(!count.isFinished());

        counting->release(pool.maxThreadCount());
        QTRY_VERIFY(count.isFinished());
        QCOMPARE(count.reply().type(), QDBusMessage::ReplyMessage);
        QCOMPARE(count.reply().arguments().value(0).toLongLong(), 800000);
        // Counted once more after an edit.
        m_model->document()->updateContent(0, 0, u"Ein ");
        QCOMPARE(callOver(other, "ReadWordCount").arguments().value(0).toLongLong(), 800001);
    }
};

QUILLMERE_TEST_MAIN(TestScriptingBusCallers)
} // namespace tst_scriptingbuscallers
#include "tst_scriptingbuscallers.moc"
