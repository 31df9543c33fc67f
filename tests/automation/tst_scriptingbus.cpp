#include <QTest>

#include "automation/busreplysize.h"
#include "automation/scriptedexports.h"
#include "automation/scriptingbridge.h"
#include "automation/scriptingbusservice.h"
#include "automationtesting.h"
#include "documents/documenttextjob.h"
#include "officefixtures.h"
#include "scriptingvaulttest.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QClipboard>
#include <QDialog>
#include <QRandomGenerator>
#include <QTimer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QProcess>
#include <QSemaphore>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <optional>

#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tst_scriptingbus {

// The scripting interface as other programs see it: called with gdbus over a private
// session bus (run under dbus-run-session; as root, over a bus of the test's own).
class TestScriptingBus : public ScriptingVaultTest {
    Q_OBJECT

    ScriptingBusService* m_service = nullptr;
    // The bus the test starts when it runs as root; not running otherwise.
    QProcess m_busForEveryUser;

    // Starts a session bus that callers of every user may join, for this process and the
    // callers it starts: the bus dbus-run-session starts takes its own user's
    // connections only, so that no caller of another user could reach the service there.
    // It is that bus in all else (the standard session configuration, its limits too).
    // Before this process first reaches the session bus. False when it did not start.
    bool startBusForEveryUser()
    {
        QString standard;
        for (const QString candidate : {"/usr/share/dbus-1/session.conf", "/etc/dbus-1/session.conf"})
            if (standard.isEmpty() && QFileInfo(candidate).isFile())
                standard = candidate;
        if (standard.isEmpty())
            return false;
        const QString config = m_root.filePath("bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QString text =
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n"
                           "  <include>%1</include>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow user=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n")
                .arg(standard);
        file.write(text.toUtf8());
        file.close();
        // The bus ends with the test, even with one that crashes.
        m_busForEveryUser.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_busForEveryUser.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!m_busForEveryUser.waitForStarted() || !m_busForEveryUser.waitForReadyRead(30000))
            return false;
        const QByteArray address = m_busForEveryUser.readLine().trimmed();
        if (address.isEmpty())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        return true;
    }

    struct Reply {
        int exitCode = -1;
        QString out;
        QString err;
    };

    static QString gvariant(const QString& text)
    {
        QString quoted = text;
        quoted.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
        return '"' + quoted + '"';
    }

    // asAnotherUser: the caller runs as the user "nobody" (root only).
    Reply gdbus(const QStringList& arguments, bool asAnotherUser = false)
    {
        QProcess process;
        if (asAnotherUser) {
            process.setChildProcessModifier([] {
                constexpr uid_t nobody = 65534;
                if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
                    || ::setresuid(nobody, nobody, nobody) != 0)
                    ::_exit(126);
            });
        }
        process.start("gdbus", arguments);
        if (!process.waitForStarted())
            return {};
        QDeadlineTimer deadline(60000);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            process.waitForFinished(5);
        }
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }

    // A script's call through dbus-send, which sends the bytes of each text as they are
    // and prints a text answer's bytes as they come (gdbus escapes them): the answer's
    // bytes, or none when the call failed.
    std::optional<QByteArray> script(const QString& method, const QList<QByteArray>& texts = {})
    {
        QStringList arguments = {"--session", "--print-reply=literal",
                                 "--dest=" + QDBusConnection::sessionBus().baseService(), ScriptingBusService::objectPath,
                                 ScriptingBusService::interfaceName + '.' + method};
        for (const QByteArray& text : texts) {
            // Decoded with a leading mark kept, so that the argument's bytes are the text's.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            arguments.append("string:" + QString(decoder(text)));
        }
        QProcess process;
        process.start("dbus-send", arguments);
        if (!process.waitForStarted())
            return std::nullopt;
        QDeadlineTimer deadline(60000);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            process.waitForFinished(5);
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        // The value follows three blanks of indent.
        const QByteArray out = process.readAllStandardOutput();
        return out.startsWith("   ") ? out.mid(3) : out;
    }

    // gdbus gives up after timeoutSeconds (its own default: 25 s).
    Reply call(const QString& method, const QStringList& arguments = {}, int timeoutSeconds = 0,
               bool asAnotherUser = false)
    {
        QStringList command = {"call",          "--session",
                               "--dest",        QDBusConnection::sessionBus().baseService(),
                               "--object-path", ScriptingBusService::objectPath,
                               "--method",      ScriptingBusService::interfaceName + '.' + method};
        if (timeoutSeconds > 0)
            command << "--timeout" << QString::number(timeoutSeconds);
        for (const QString& argument : arguments)
            command.append(gvariant(argument));
        return gdbus(command, asAnotherUser);
    }

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        if (::geteuid() == 0)
            QVERIFY(startBusForEveryUser());
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("No session bus: run under dbus-run-session");
        if (QStandardPaths::findExecutable("gdbus").isEmpty())
            QSKIP("gdbus is not installed");
        m_vault = m_root.filePath("Vault");
        QVERIFY(QDir().mkpath(m_vault));
        openVault();
        m_service = new ScriptingBusService(this);
        QVERIFY(m_service->boot());
    }

    void init() { ScriptingBusService::setEnabled(true); }

    void cleanupTestCase()
    {
        // The bus this test started ends before the test does, and takes its socket along.
        if (m_busForEveryUser.state() == QProcess::Running) {
            m_service->shutdown();
            m_busForEveryUser.terminate();
            QVERIFY(m_busForEveryUser.waitForFinished(30000));
        }
    }

    void ping() { QCOMPARE(call("Ping").out, QStringLiteral("('pong',)")); }

    void introspectionMatchesShippedDescription()
    {
        auto methods = [](const QString& xml) {
            QStringList found;
            QXmlStreamReader reader(xml);
            bool inInterface = false;
            QString current;
            while (!reader.atEnd()) {
                reader.readNext();
                if (reader.isStartElement() && reader.name() == u"interface")
                    inInterface = reader.attributes().value("name") == ScriptingBusService::interfaceName;
                else if (reader.isEndElement() && reader.name() == u"interface")
                    inInterface = false;
                else if (inInterface && reader.isStartElement() && reader.name() == u"method")
                    current = reader.attributes().value("name").toString() + ": ";
                else if (inInterface && reader.isStartElement() && reader.name() == u"arg")
                    current += reader.attributes().value("direction").toString() + '='
                        + reader.attributes().value("type").toString() + ' ';
                else if (inInterface && reader.isEndElement() && reader.name() == u"method") {
                    // Arguments by direction, in their order within it.
                    QStringList parts = current.trimmed().split(' ');
                    std::stable_sort(parts.begin() + 1, parts.end(), [](const QString& a, const QString& b) {
                        return a.section('=', 0, 0) < b.section('=', 0, 0);
                    });
                    found.append(parts.join(' '));
                }
            }
            found.sort();
            return found;
        };
        const Reply live =
            gdbus({"introspect", "--session", "--xml", "--dest", QDBusConnection::sessionBus().baseService(),
                   "--object-path", ScriptingBusService::objectPath});
        QCOMPARE(live.exitCode, 0);
        const QString shipped = QString::fromUtf8(
            readAll(QStringLiteral(QUILLMERE_SOURCE_DIR) + "/resources/dbus/com.tessaramind.Quillmere.Scripting.xml"));
        const QStringList expected = methods(shipped);
        QCOMPARE(expected.size(), ScriptingBusService::commandCount);
        QCOMPARE(methods(live.out), expected);
    }

    void makeNote()
    {
        QCOMPARE(call("MakeNote", {m_vault, "Idea", "# Idea"}).out, "('" + m_vault + "/Idea.md',)");
        QCOMPARE(readAll(m_vault + "/Idea.md"), QByteArray("# Idea"));
        QCOMPARE(call("MakeNote", {m_vault, "../x", "escape"}).out, QStringLiteral("('',)"));
        QVERIFY(!QFileInfo::exists(m_root.filePath("x.md")));
        QCOMPARE(call("MakeNote", {m_vault, "", ""}).out, "('" + m_vault + "/untitled.md',)");
        QCOMPARE(call("MakeNote", {"", "A", ""}).out, QStringLiteral("('',)"));
    }

    void readAndWriteContent()
    {
        showText("Hello world");
        QCOMPARE(call("ReadContent").out, QStringLiteral("('Hello world',)"));
        QCOMPARE(call("ReadWordCount").out, QStringLiteral("(int64 2,)"));
        QCOMPARE(call("WriteContent", {"Replaced text"}).out, QStringLiteral("(true,)"));
        QCOMPARE(m_model->document()->content(), QStringLiteral("Replaced text"));
        QCOMPARE(call("ReadModified").out, QStringLiteral("(true,)"));

        WorkspaceTab tab = *m_model->activeTab();
        tab.setSelectedRange(TextRange{0, 8});
        m_model->setActiveTab(tab);
        QCOMPARE(call("ReplaceSelection", {"New"}).out, QStringLiteral("(true,)"));
        QCOMPARE(m_model->document()->content(), QStringLiteral("New text"));
    }

    // A script reads a note and writes it back, whole or in part, as the same change in
    // the editor would: the note's byte order mark stays first, line breaks of the text
    // left as it was keep their kinds, and those the script puts in take the note's most
    // common one. The saved bytes are compared with the file's own, changed by hand.
    void scriptTextKeepsMarkAndLineBreaks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("lineBreak"); // the note's most common
        QTest::addColumn<QString>("operation");
        const QByteArray mark = "\xEF\xBB\xBF";
        const QList<std::tuple<const char*, QByteArray, QByteArray>> notes = {
            {"mark and LF", mark + "# Title\nfirst line\nsecond line\nthird line\n", "\n"},
            {"CR LF", "# Title\r\nfirst line\r\nsecond line\r\nthird line\r\n", "\r\n"},
            {"CR LF and mark", mark + "# Title\r\nfirst line\r\nsecond line\r\nthird line\r\n", "\r\n"},
            {"mixed, mostly CR LF", "# Title\r\nfirst line\nsecond line\rthird line\r\n\r\n", "\r\n"},
            {"mixed, mostly LF", "# Title\nfirst line\r\nsecond line\nthird line\r", "\n"},
            // Lines longer than the editor holds in one block.
            {"mixed with long lines and mark",
             mark + "# Title\r\n" + QByteArray(5000, 'x') + " first line\nsecond line\rthird " + QByteArray(9000, 'y')
                 + "\r\n",
             "\r\n"},
        };
        const QStringList operations = {"unchanged",          "words changed",        "LF only without mark",
                                        "LF only, first word", "replace across lines", "insert lines"};
        for (const auto& [name, file, lineBreak] : notes)
            for (const QString& operation : operations)
                QTest::addRow("%s: %s", name, qPrintable(operation)) << file << lineBreak << operation;
    }
    void scriptTextKeepsMarkAndLineBreaks()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, lineBreak);
        QFETCH(QString, operation);
        static int notes = 0;
        const QString path = m_vault + QStringLiteral("/Breaks %1.md").arg(++notes);
        QVERIFY(TestFiles::writeFile(path, file));
        QVERIFY(m_model->loadDocument(path));
        const auto select = [this](qsizetype from, qsizetype length) {
            WorkspaceTab tab = *m_model->activeTab();
            tab.setSelectedRange(TextRange{from, length});
            m_model->setActiveTab(tab);
        };
        const auto lfOnly = [](QByteArray text) {
            if (text.startsWith("\xEF\xBB\xBF"))
                text.remove(0, 3);
            return text.replace("\r\n", "\n").replace('\r', '\n');
        };

        const std::optional<QByteArray> yes("boolean true\n");
        const std::optional<QByteArray> read = script("ReadContent");
        QVERIFY(read);
        QCOMPARE(*read, file);
        QByteArray expected = file;
        const QString content = m_model->document()->content();
        if (operation == "unchanged") {
            QCOMPARE(script("WriteContent", {*read}), yes);
        } else if (operation == "words changed") {
            QCOMPARE(script("WriteContent", {QByteArray(*read).replace("second", "2nd").replace("third", "3rd")}), yes);
            expected.replace("second", "2nd").replace("third", "3rd");
        } else if (operation == "LF only without mark") {
            QCOMPARE(script("WriteContent", {lfOnly(*read)}), yes);
        } else if (operation == "LF only, first word") {
            QCOMPARE(script("WriteContent", {lfOnly(*read).replace("# Title", "Heading")}), yes);
            expected.replace("# Title", "Heading");
        } else if (operation == "replace across lines") {
            // From "first" to the end of "second", over a line break.
            const qsizetype from = content.indexOf("first");
            select(from, content.indexOf("second") + 6 - from);
            QCOMPARE(script("ReplaceSelection", {"one\ntwo\nthree"}), yes);
            const qsizetype at = file.indexOf("first");
            expected.replace(at, file.indexOf("second") + 6 - at, "one" + lineBreak + "two" + lineBreak + "three");
        } else if (operation == "insert lines") {
            // At the end of "second line", before its line break.
            select(content.indexOf("second line") + 11, 0);
            QCOMPARE(script("InsertText", {"\nadded\r\nlines"}), yes);
            expected.insert(file.indexOf("second line") + 11, lineBreak + "added" + lineBreak + "lines");
        }
        QCOMPARE(script("Save"), yes);
        const QByteArray saved = readAll(path);
        if (saved != expected) {
            // Where they first differ, for the log.
            qsizetype at = 0;
            while (at < saved.size() && at < expected.size() && saved[at] == expected[at])
                ++at;
            const qsizetype from = std::max<qsizetype>(at - 20, 0);
            qWarning() << "saved and expected differ at" << at << saved.mid(from, 60).toPercentEncoding(" #")
                       << expected.mid(from, 60).toPercentEncoding(" #");
        }
        QCOMPARE(saved.size(), expected.size());
        QVERIFY(saved == expected);
    }

    // A new document has no mark or line break to keep: a script's text is taken as sent.
    void scriptTextIntoNewDocument_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("CR LF") << QByteArray("# New\r\nline\r\n");
        QTest::newRow("CR") << QByteArray("# New\rline\r");
        QTest::newRow("mixed") << QByteArray("a\nb\r\nc\rd\xC2\x85" "e\xE2\x80\xA8" "f");
        QTest::newRow("one line") << QByteArray("caf\xC3\xA9");
    }
    void scriptTextIntoNewDocument()
    {
        QFETCH(QByteArray, text);
        m_model->createNewDocument();
        const std::optional<QByteArray> yes("boolean true\n");
        QCOMPARE(script("WriteContent", {text}), yes);
        QCOMPARE(m_model->document()->content().toUtf8(), text);
        QCOMPARE(script("ReadContent"), std::optional<QByteArray>(text));
    }

    void documentAndThemeCommands()
    {
        const QString path = m_root.filePath("Opened.md");
        QVERIFY(TestFiles::writeFile(path, "opened text"));
        QCOMPARE(call("OpenDocument", {path}).out, QStringLiteral("(true,)"));
        QCOMPARE(call("OpenDocument", {m_root.filePath("missing.md")}).out, QStringLiteral("(false,)"));
        QCOMPARE(call("ReadPath").out, "('" + path + "',)");
        QCOMPARE(call("ReadName").out, QStringLiteral("('Opened',)"));
        QCOMPARE(call("InsertText", {"Re-"}).out, QStringLiteral("(true,)"));
        QCOMPARE(call("ReadModified").out, QStringLiteral("(true,)"));
        QCOMPARE(call("Save").out, QStringLiteral("(true,)"));
        QCOMPARE(readAll(path), QByteArray("Re-opened text"));
        // Changed on disk by another program since: the Save writes nothing and says so.
        QVERIFY(TestFiles::writeFile(path, "changed elsewhere"));
        QCOMPARE(call("InsertText", {"More "}).out, QStringLiteral("(true,)"));
        QCOMPARE(call("Save").out, QStringLiteral("(false,)"));
        QCOMPARE(readAll(path), QByteArray("changed elsewhere"));
        QCOMPARE(call("ReadModified").out, QStringLiteral("(true,)"));
        QCOMPARE(call("FindNote", {""}).out, QStringLiteral("('',)"));
        QCOMPARE(call("ReadTessaramind").out, QStringLiteral("(false,)"));
        QVERIFY(call("ReadVaults").out.contains("'Vault'"));
        const QString themes = call("ReadTemplates").out;
        QVERIFY2(themes.startsWith("(['"), qPrintable(themes));
        const QString first = themes.section('\'', 1, 1);
        QCOMPARE(call("ApplyTemplate", {first.toUpper()}).out, QStringLiteral("(true,)"));
        QCOMPARE(call("ApplyTemplate", {"no such theme"}).out, QStringLiteral("(false,)"));
    }

    // A script that opens a file named in a right-to-left script, which cannot be read,
    // is answered over the bus; the reason kept for it names the file as plain text,
    // without the direction isolates and marks the window's alert puts around the name,
    // and the window shows no alert.
    void failedOpenIsToldInPlainText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Arabic with a Latin word") << QStringLiteral(u"استيراد من Notion.md");
        QTest::newRow("Hebrew with a Latin word") << QStringLiteral(u"גיבוי Notion.md");
    }
    void failedOpenIsToldInPlainText()
    {
        QFETCH(QString, name);
        const QString path = m_root.filePath(name);
        QVERIFY(TestFiles::writeFile(path, "caf\xE9\n")); // not UTF-8
        m_model->setErrorMessage(std::nullopt);
        QCOMPARE(call("OpenDocument", {path}).out, QStringLiteral("(false,)"));
        const std::optional<QString> told = ScriptingBridge::shared().lastFailure();
        QVERIFY(told);
        QVERIFY2(told->contains(name), qPrintable(*told));
        for (const QChar c : *told)
            QVERIFY2(!((c.unicode() >= 0x2066 && c.unicode() <= 0x2069) || c.unicode() == 0x200E
                       || c.unicode() == 0x200F || c.unicode() == 0x061C),
                     qPrintable(QString::number(c.unicode(), 16)));
        QCOMPARE(m_model->errorMessage(), std::optional<QString>());
    }

    void exportWritesPdf()
    {
        showText("# Front\n\ndocument");
        const QString target = m_root.filePath("front.pdf");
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
        ScriptedExports::setScriptTimeLimitForTesting(std::chrono::milliseconds(1000));
        const Reply answer = call("Export", {"pdf", folder + "/front.pdf"});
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
        QTRY_COMPARE(ScriptedExports::shared().runs().size(), 2);
        const ScriptedExportRunPtr first = ScriptedExports::shared().runs().first();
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

    void runActions_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("reply"); // the start of the answer
        QTest::newRow("daily") << "daily-note"
                               << ""
                               << "ok: Tagesnotiz angelegt — " + m_vault + '/';
        QTest::newRow("meeting") << "meeting-note"
                                 << " title = Plan ; attendees=A=B ;; x ; y="
                                 << "ok: Meeting-Note angelegt — " + m_vault + '/';
        QTest::newRow("meeting without title") << "meeting-note"
                                               << ""
                                               << "fail: Titel fehlt";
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
        QCOMPARE(answer.exitCode, 0);
        QVERIFY2(answer.out.startsWith("('" + reply), qPrintable(answer.out));
        if (id == "meeting-note" && !params.isEmpty()) {
            // The note is open in the window.
            const QString path = answer.out.section(" — ", 1).chopped(3);
            QCOMPARE(m_model->document()->fileURL(), path);
            QVERIFY(readAll(path).contains("attendees: [A=B]"));
        }
    }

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

    // A second connection of this process stands for another program: calls go out
    // over the bus and come back as the service answers them.
    static QDBusMessage callOver(QDBusConnection& bus, const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), ScriptingBusService::objectPath,
                                           ScriptingBusService::interfaceName, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = bus.asyncCall(message, 120000);
        QDeadlineTimer deadline(120000);
        while (!pending.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        pending.waitForFinished();
        return pending.reply();
    }

    void largeTextsAreRefusedAndTheBusKeepsAnswering()
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other-program");
        QVERIFY(other.isConnected());
        showText("before");

        // The largest text a call may carry is taken.
        const QString largest(ScriptingBusService::maxTextLength, u'a');
        QDBusMessage reply = callOver(other, "WriteContent", {largest});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).toBool(), true);
        QCOMPARE(m_model->document()->content().size(), ScriptingBusService::maxTextLength);
        QCOMPARE(callOver(other, "Ping").arguments().value(0).toString(), QStringLiteral("pong"));

        // One character more is refused as too large, not as a caller of another user,
        // and nothing is written.
        showText("kept");
        reply = callOver(other, "WriteContent", {largest + u'a'});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
        QVERIFY2(reply.errorMessage().contains(QString::number(ScriptingBusService::maxTextLength)),
                 qPrintable(reply.errorMessage()));
        QCOMPARE(m_model->document()->content(), QStringLiteral("kept"));

        // The interface keeps answering, this caller and new ones alike.
        QCOMPARE(callOver(other, "Ping").arguments().value(0).toString(), QStringLiteral("pong"));
        QCOMPARE(call("Ping").out, QStringLiteral("('pong',)"));
        QDBusConnection::disconnectFromBus("other-program");
    }

    // libdbus stops reading a connection while the calls it has received and not yet
    // freed hold more than 63 MiB, and reads again once they are freed. Calls that cross
    // that mark, one alone or several together, are all answered, and the interface goes
    // on answering this caller and new ones.
    void callsPastTheReadPauseAreAnswered_data()
    {
        QTest::addColumn<int>("calls"); // sent at once
        QTest::addColumn<qsizetype>("length"); // of each call's text
        QTest::addColumn<QChar>("character");
        QTest::addColumn<bool>("taken");
        // How long the main thread is busy after sending: the calls arrive, and stay alive
        // together, before any is handled.
        QTest::addColumn<int>("busySeconds");
        // 70 MB of ASCII: refused by size.
        QTest::newRow("one call past the mark") << 1 << qsizetype(70'000'000) << QChar(u'a') << false << 0;
        // The largest text, at three bytes a character: 48 MiB each, 96 MiB together.
        QTest::newRow("two largest calls together")
            << 2 << ScriptingBusService::maxTextLength << QChar(u'\u20AC') << true << 10;
    }
    void callsPastTheReadPauseAreAnswered()
    {
        QFETCH(int, calls);
        QFETCH(qsizetype, length);
        QFETCH(QChar, character);
        QFETCH(bool, taken);
        QFETCH(int, busySeconds);
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "large-caller");
        QVERIFY(other.isConnected());
        QCOMPARE(callOver(other, "Ping").arguments().value(0).toString(), QStringLiteral("pong"));
        showText("kept");
        QList<QDBusPendingCall> pending;
        {
            QDBusMessage message = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                                  ScriptingBusService::objectPath,
                                                                  ScriptingBusService::interfaceName, "WriteContent");
            message.setArguments({QString(length, character)});
            for (int i = 0; i < calls; ++i)
                pending.append(other.asyncCall(message, 120000));
        }
        QThread::sleep(busySeconds);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(pending.begin(), pending.end(), [](const QDBusPendingCall& c) { return c.isFinished(); }),
            120000);
        for (const QDBusPendingCall& call : std::as_const(pending)) {
            const QDBusMessage reply = call.reply();
            if (taken) {
                QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
                QCOMPARE(reply.arguments().value(0).toBool(), true);
            } else {
                QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
                QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
            }
        }
        pending.clear();
        QCOMPARE(m_model->document()->content().size(), taken ? length : 4);
        showText("after");
        // Asked at once and again a little later: the connection reads on.
        QCOMPARE(callOver(other, "Ping").arguments().value(0).toString(), QStringLiteral("pong"));
        QTest::qWait(200);
        QCOMPARE(callOver(other, "ReadContent").arguments().value(0).toString(), QStringLiteral("after"));
        QCOMPARE(call("Ping", {}, 20).out, QStringLiteral("('pong',)"));
        QDBusConnection::disconnectFromBus("large-caller");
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

    // What an answer takes on the bus is reckoned from its texts: their UTF-8 bytes as
    // QtDBus writes them (QString::toUtf8), within the few bytes of length, terminator
    // and alignment that the bus's encoding of a text adds (4 + bytes + 1, and at most 3
    // before it to reach a boundary of four).
    void replySizeFollowsTheBusEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ASCII") << QStringLiteral("plain words\n");
        QTest::newRow("two-byte letters") << QStringLiteral("Grüße, naïve café");
        QTest::newRow("three-byte signs") << QStringLiteral("€ 5 — “quoted” 漢字");
        QTest::newRow("surrogate pairs") << QStringLiteral("emoji 😀 and 𝄞");
        QTest::newRow("lone high surrogate") << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
        QTest::newRow("lone low surrogate") << QStringLiteral("a") + QChar(0xDE00);
        QTest::newRow("high surrogate last") << QStringLiteral("end") + QChar(0xD83D);
        QTest::newRow("pair in reverse") << QString(QChar(0xDE00)) + QChar(0xD83D);
        QTest::newRow("ASCII runs between others")
            << QStringLiteral("abcdefg€hijklmn😀opqrst") + QChar(0xD800) + QStringLiteral("uvwxyz0123é");
        QTest::newRow("boundaries") << QString::fromUcs4(U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF");
    }
    void replySizeFollowsTheBusEncoding()
    {
        QFETCH(QString, text);
        const qint64 utf8 = text.toUtf8().size();
        QCOMPARE(BusReplySize::utf8Length(text), utf8);
        const qint64 encoded = 4 + utf8 + 1;
        const qint64 alone = BusReplySize::bodyBytes({text});
        QVERIFY2(alone >= encoded && alone <= encoded + 3, qPrintable(QString::number(alone)));
        // A list: its length, then each text.
        const qint64 listed = BusReplySize::bodyBytes({QStringList{text, text, text}});
        QVERIFY2(listed >= 4 + 3 * encoded && listed <= 4 + 4 + 3 * (encoded + 3), qPrintable(QString::number(listed)));
        // A truth value takes four bytes, a number eight.
        QVERIFY(BusReplySize::bodyBytes({text, true, qlonglong(7)}) >= alone + 4 + 8);
    }

    // An answer longer than the bus carries would cost the program its place there (the
    // daemon drops a connection that sends one): it is refused as too large, and every
    // later call is answered. The notes are of "€", three bytes each as UTF-8. They are
    // read by another program: a connection of this process that took in a message this
    // large would stop reading (see BusCallFront).
    void answersTooLargeForTheBusAreRefused_data()
    {
        QTest::addColumn<qint64>("bytes"); // the note's, as UTF-8
        QTest::addColumn<bool>("answered");
        // The largest text an answer carries, as the README gives it.
        constexpr qint64 largest = 133'169'144;
        QTest::newRow("the largest answer") << largest << true;
        QTest::newRow("a byte more") << largest + 1 << false;
        QTest::newRow("past the 128 MiB of the bus") << (qint64(129) << 20) << false;
    }
    void answersTooLargeForTheBusAreRefused()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, answered);
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "reading-large");
        QVERIFY(other.isConnected());
        showText(QString(bytes / 3, u'\u20AC') + QString(bytes % 3, u'a'));
        const QString name = m_model->document()->title();
        if (answered) {
            const std::optional<QByteArray> read = script("ReadContent");
            QVERIFY(read);
            QCOMPARE(read->size(), bytes);
            QVERIFY(*read == m_model->document()->content().toUtf8());
        } else {
            const Reply refused = call("ReadContent", {}, 60);
            QVERIFY(refused.exitCode != 0);
            QVERIFY2(refused.err.contains("org.freedesktop.DBus.Error.LimitsExceeded"), qPrintable(refused.err));
        }
        // Still on the bus: this caller and new ones are answered.
        QCOMPARE(callOver(other, "ReadName").arguments().value(0).toString(), name);
        QCOMPARE(callOver(other, "Ping").arguments().value(0).toString(), QStringLiteral("pong"));
        QCOMPARE(call("Ping", {}, 20).out, QStringLiteral("('pong',)"));
        showText("after");
        QCOMPARE(callOver(other, "ReadContent").arguments().value(0).toString(), QStringLiteral("after"));
        QDBusConnection::disconnectFromBus("reading-large");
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

    void withoutWindow()
    {
        m_model.reset();
        QCOMPARE(call("WriteContent", {"x"}).out, QStringLiteral("(false,)"));
        QCOMPARE(call("ReplaceSelection", {"x"}).out, QStringLiteral("(false,)"));
        QCOMPARE(call("SyncVault").out, QStringLiteral("(false,)"));
        QCOMPARE(call("ReadWordCount").out, QStringLiteral("(int64 0,)"));
        QCOMPARE(call("Ping").out, QStringLiteral("('pong',)"));
    }
};

QUILLMERE_TEST_MAIN(TestScriptingBus)
} // namespace tst_scriptingbus
#include "tst_scriptingbus.moc"
