/*
 * Checks how a new Markdown file comes about from a folder or file chosen in the file manager. The
 * static rules are tested first: entered text to target path, and chosen paths to folder. The
 * service is then run with lambdas in place of its opener, prompt and error presenter, which
 * record what it does. The last test goes through the session bus with the real name dialog. There
 * the service, the dialog and the waiting test share one thread, so events must keep running while
 * gdbus waits for its answer.
 */
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include "app/appbusservice.h"
#include "app/newfileservice.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"

namespace tst_newfileservice {

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be read gives a marker instead of empty bytes, so a missing file cannot pass
// for an empty one where a new file is expected to be empty.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Runs gdbus against the test's bus name while the event loop runs (the service lives
// in this process); gives the exit code and what it printed.
struct GDBus {
    // Stays -1 when gdbus does not start, does not finish in time or crashes, so a check for 0
    // fails in all three cases.
    int exitCode = -1;
    QString output;
};

GDBus callGDBus(const QString& service, const QString& method, const QString& argument)
{
    QProcess process;
    // gdbus prints errors on its error channel; merging the two lets the caller find a refusal's
    // text in output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(u"gdbus"_s,
                  {u"call"_s, u"--session"_s, u"--dest"_s, service, u"--object-path"_s, AppBusService::objectPath,
                   u"--method"_s, AppBusService::interfaceName + u'.' + method, argument});
    GDBus result;
    if (!process.waitForStarted(5000))
        return result;
    // qWaitFor handles events between its checks. A blocking waitForFinished would stop this
    // thread, the service could not answer, and gdbus would wait in vain.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 15000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// Accepts the next name dialog that comes up, with the text it was given.
void acceptNextDialog(QStringList* offered)
{
    // Lives on the heap because it must outlast this function, which returns before the dialog
    // exists. The list behind offered must live as long as the timer does.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, offered] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            // A dialog that was closed but not yet deleted is still among the top-level widgets,
            // so hidden ones are passed over.
            if (!dialog || !dialog->isVisible())
                continue;
            if (auto* field = dialog->findChild<QLineEdit*>())
                offered->append(field->text());
            // Accepts the text as proposed. The timer then goes, so each call serves one dialog,
            // and deleteLater is used because this runs inside the timer's own signal.
            dialog->accept();
            timer->deleteLater();
            return;
        }
    });
    timer->start();
}

} // namespace

// The desktop's new-file entry: naming rules, never overwriting, and the D-Bus method
// that reaches it.
class TestNewFileService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void resolvesTheTarget_data();
    void resolvesTheTarget();
    void resolvesTheFolder();
    void createsUntitledThenUntitled2();
    void existingFileOpensUnchanged();
    void cancelOrSlashCreatesNothing();
    void busMethodCreatesAndOpens();

private:
    // Used by the folder test alone. The tests that create files each make their own folder, so
    // that "untitled.md" is still free when they start.
    QTemporaryDir m_dir;
};

void TestNewFileService::resolvesTheTarget_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("name"); // empty: no target
    // The rows fix the order of the rules: blanks are trimmed first, nothing left means
    // "untitled", and .md is added unless the name ends in a known extension in any case.
    // "report.docx" thus becomes "report.docx.md".
    QTest::newRow("blanks around") << u"  Meeting  "_s << u"Meeting.md"_s;
    QTest::newRow("empty") << QString() << u"untitled.md"_s;
    QTest::newRow("only spaces and a line break") << u"   \n"_s << u"untitled.md"_s;
    QTest::newRow("upper-case .MD") << u"Notes.MD"_s << u"Notes.MD"_s;
    QTest::newRow(".Markdown") << u"Plan.Markdown"_s << u"Plan.Markdown"_s;
    QTest::newRow(".TXT") << u"notes.TXT"_s << u"notes.TXT"_s;
    QTest::newRow("no extension") << u"idea"_s << u"idea.md"_s;
    QTest::newRow("another extension") << u"report.docx"_s << u"report.docx.md"_s;
    QTest::newRow("non-ASCII") << u"Überlegung"_s << u"Überlegung.md"_s;
    QTest::newRow("slash") << u"a/b"_s << QString();
    // The slash decides even though the extension is a known one, so entered text cannot lead out
    // of the folder.
    QTest::newRow("parent folder") << u"../up.md"_s << QString();
    // A lone dot becomes "..md", an ordinary file name, and not the folder itself.
    QTest::newRow("dot") << u"."_s << u"..md"_s;
}

void TestNewFileService::resolvesTheTarget()
{
    QFETCH(QString, entered);
    QFETCH(QString, name);
    const std::optional<QString> target = NewFileService::resolveTarget(u"/folder"_s, entered);
    if (name.isEmpty())
        QCOMPARE(target, std::nullopt);
    else
        QCOMPARE(target, std::optional<QString>(u"/folder/"_s + name));
}

void TestNewFileService::resolvesTheFolder()
{
    QVERIFY(TestFiles::writeFile(m_dir.filePath(u"sub/file.md"_s), "x"));
    const QString sub = m_dir.filePath(u"sub"_s);
    QCOMPARE(NewFileService::resolveFolder({sub}), std::optional(sub));
    // A file stands for the folder it lies in. The first path decides, although the second is a
    // folder too.
    QCOMPARE(NewFileService::resolveFolder({sub + u"/file.md"_s, u"/"_s}), std::optional(sub));
    // A path that does not exist gives no folder, even though its parent does exist.
    QCOMPARE(NewFileService::resolveFolder({sub + u"/gone"_s}), std::nullopt);
    QCOMPARE(NewFileService::resolveFolder({u"sub"_s}), std::nullopt);
    QCOMPARE(NewFileService::resolveFolder({}), std::nullopt);
}

void TestNewFileService::createsUntitledThenUntitled2()
{
    QTemporaryDir folder;
    QStringList opened, offered;
    NewFileService service([&](const QString& path) { opened << path; });
    // Stands in for the name dialog: notes the proposed name and accepts it unchanged.
    service.setPrompt([&](const QString&, const QString& proposed) {
        offered << proposed;
        return std::optional(proposed);
    });
    service.promptAndCreate(folder.path());
    // The first run left this file empty. Giving it text now would reveal a second run that
    // overwrote it.
    QVERIFY(TestFiles::writeFile(folder.filePath(u"untitled.md"_s), "kept"));
    service.promptAndCreate(folder.path());
    QCOMPARE(offered, (QStringList{u"untitled.md"_s, u"untitled 2.md"_s}));
    QCOMPARE(opened, (QStringList{folder.filePath(u"untitled.md"_s), folder.filePath(u"untitled 2.md"_s)}));
    QCOMPARE(contents(folder.filePath(u"untitled.md"_s)), QByteArray("kept"));
    QCOMPARE(contents(folder.filePath(u"untitled 2.md"_s)), QByteArray());
    // A dangling link takes its name too.
    QVERIFY(QFile::link(folder.filePath(u"nowhere"_s), folder.filePath(u"untitled 3.md"_s)));
    // QFile::exists follows links and reports a dangling one as missing, so the link itself must
    // be looked at. Otherwise "untitled 3.md" would be proposed, and writing to it would create
    // the link's target.
    QCOMPARE(NewFileService::proposedName(folder.path()), u"untitled 4.md"_s);
}

void TestNewFileService::existingFileOpensUnchanged()
{
    QTemporaryDir folder;
    QVERIFY(TestFiles::writeFile(folder.filePath(u"Plan.md"_s), "# Plan\n"));
    QStringList opened;
    NewFileService service([&](const QString& path) { opened << path; });
    // "Plan" resolves to Plan.md, which is there already, so the file is opened with its text
    // intact.
    service.setPrompt([](const QString&, const QString&) { return std::optional(u"Plan"_s); });
    service.promptAndCreate(folder.path());
    QCOMPARE(opened, QStringList{folder.filePath(u"Plan.md"_s)});
    QCOMPARE(contents(folder.filePath(u"Plan.md"_s)), QByteArray("# Plan\n"));
}

void TestNewFileService::cancelOrSlashCreatesNothing()
{
    QTemporaryDir folder;
    QStringList opened;
    int errors = 0;
    NewFileService service([&](const QString& path) { opened << path; });
    service.setErrorPresenter([&](const QString&, const QString&) { ++errors; });
    // An empty optional is a cancelled prompt. The "a/b" below is an answer that yields no target.
    // Both end quietly, with no file, nothing opened and no error shown.
    service.setPrompt([](const QString&, const QString&) { return std::optional<QString>(); });
    service.promptAndCreate(folder.path());
    service.setPrompt([](const QString&, const QString&) { return std::optional(u"a/b"_s); });
    service.promptAndCreate(folder.path());
    QVERIFY(opened.isEmpty());
    QCOMPARE(errors, 0);
    QVERIFY(QDir(folder.path()).isEmpty());
    // Without a folder the caller hears why, and nothing is asked.
    QCOMPARE(service.createNewMarkdownFile({}), std::optional(u"No folder was chosen in the file manager."_s));
}

// gdbus, as another program of the same user, reaches the new-file method and the
// open method of the running instance.
void TestNewFileService::busMethodCreatesAndOpens()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("No session bus");
    if (QStandardPaths::findExecutable(u"gdbus"_s).isEmpty())
        QSKIP("gdbus is not installed");
    // The process ID keeps test runs that share a session bus from claiming the same name.
    const QString name = u"com.tessaramind.QuillmereTest%1"_s.arg(QCoreApplication::applicationPid());
    QTemporaryDir folder;
    QStringList opened;
    NewFileService files([&](const QString& path) { opened << path; });
    QList<QStringList> openRequests;
    // The first handler receives the paths of Open, the second those of CreateNewMarkdownFile. The
    // second returns an optional error text, which reaches the caller as a failed call.
    AppBusService bus({[&](const QStringList& list) { openRequests << list; },
                       [&](const QStringList& paths) { return files.createNewMarkdownFile(paths); }});
    QVERIFY(bus.claim(name));
    // The name is taken: another instance cannot claim it.
    AppBusService second({});
    QVERIFY(!second.claim(name));

    QStringList offered;
    // Must be set up before the call: the call waits for gdbus, and the dialog comes up during
    // that wait.
    acceptNextDialog(&offered);
    GDBus result = callGDBus(name, u"CreateNewMarkdownFile"_s, u"['%1']"_s.arg(folder.path()));
    QCOMPARE(result.exitCode, 0);
    QTRY_COMPARE(opened, QStringList{folder.filePath(u"untitled.md"_s)});
    QVERIFY(QFile::exists(folder.filePath(u"untitled.md"_s)));

    acceptNextDialog(&offered);
    // The chosen path is now the file just made, so its parent is the folder, and the taken name
    // moves the proposal on to "untitled 2.md".
    result = callGDBus(name, u"CreateNewMarkdownFile"_s, u"['%1']"_s.arg(folder.filePath(u"untitled.md"_s)));
    QCOMPARE(result.exitCode, 0);
    QTRY_COMPARE(opened.size(), 2);
    QCOMPARE(opened.last(), folder.filePath(u"untitled 2.md"_s));
    QCOMPARE(offered, (QStringList{u"untitled.md"_s, u"untitled 2.md"_s}));

    // No dialog is expected here, so none is set to be accepted. A gdbus that failed to run would
    // also give a nonzero code, which is why the printed reason is checked too.
    result = callGDBus(name, u"CreateNewMarkdownFile"_s, u"['/no/such/folder']"_s);
    QVERIFY(result.exitCode != 0);
    QVERIFY2(result.output.contains(u"No folder was chosen"_s), qPrintable(result.output));

    result = callGDBus(name, u"Open"_s, u"['/tmp/a.md', 'file:///tmp/b.md']"_s);
    QCOMPARE(result.exitCode, 0);
    QTRY_COMPARE(openRequests.size(), 1);
    // Paths and file URLs arrive in the order given and unconverted.
    QCOMPARE(openRequests.first(), (QStringList{u"/tmp/a.md"_s, u"file:///tmp/b.md"_s}));
    bus.release();
}

QUILLMERE_TEST_MAIN(TestNewFileService)
} // namespace tst_newfileservice
#include "tst_newfileservice.moc"
