#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include "app/appbusservice.h"
#include "app/appdelegate.h"
#include "app/quillmereapp.h"
#include "app/systemfileopener.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "window/contentview.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_filehandover {

using namespace Qt::StringLiterals;

namespace {

// A second launch on a bus connection of its own, calling Open of the running program.
QDBusPendingCall handOver(const QString& service, const QString& file)
{
    QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"second-launch"_s);
    QDBusMessage open =
        QDBusMessage::createMethodCall(service, AppBusService::objectPath, AppBusService::interfaceName, u"Open"_s);
    open << QStringList{file};
    return caller.asyncCall(open, 20000);
}

bool shows(MainWindow* window, const QString& path)
{
    for (const WorkspaceTab& tab : window->contentView()->viewModel()->openTabs())
        if (tab.document() && tab.document()->fileURL() == std::optional(path))
            return true;
    return false;
}

} // namespace

// Files handed over on the session bus by a second launch: the caller has its answer at
// once, and the files open afterwards, never while the user answers a modal dialog.
class TestFileHandover : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void fileHandedOverDuringADialogWaitsForIt();
    void callerIsAnsweredBeforeTheFileAsksAnything();
};

void TestFileHandover::fileHandedOverDuringADialogWaitsForIt()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("No session bus");
    QTemporaryDir dir;
    const QString file = dir.filePath(u"handed over.md"_s);
    QVERIFY(TestFiles::writeFile(file, "# Handed over\n"));
    const QString service = u"com.tessaramind.QuillmereHandover%1"_s.arg(QCoreApplication::applicationPid());

    QuillmereApp app;
    QVERIFY(app.delegate()->busService()->claim(service));
    app.launch();
    QCOMPARE(app.mainWindows().size(), 1);
    MainWindow* window = app.mainWindows().first();
    QTRY_VERIFY(window->contentView()->hostWindowID().has_value());

    // The user is answering a modal dialog of the window.
    QMessageBox dialog(QMessageBox::Warning, QString(), u"A question"_s, QMessageBox::Ok, window);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);

    // A second launch hands the file over.
    const QDBusPendingCall reply = handOver(service, file);
    // The answer comes while the dialog is still up, and it is no error: the second
    // launch ends instead of starting a program of its own.
    QTRY_VERIFY_WITH_TIMEOUT(reply.isFinished(), 20000);
    QVERIFY2(!reply.isError(), qPrintable(reply.error().message()));
    QVERIFY(dialog.isVisible());

    // Nothing opens while the dialog is up.
    QTest::qWait(4 * SystemFileOpener::busyRetryMilliseconds);
    QVERIFY(!shows(window, file));
    QCOMPARE(app.delegate()->fileOpener()->pending(), QStringList{file});
    QCOMPARE(app.mainWindows().size(), 1);

    // Once it has closed, the file opens in the window.
    dialog.done(QMessageBox::Ok);
    QTRY_VERIFY(shows(window, file));
    QCOMPARE(window->contentView()->viewModel()->document()->fileURL(), std::optional(file));
    QVERIFY(app.delegate()->fileOpener()->pending().isEmpty());
    QCOMPARE(app.mainWindows().size(), 1);

    QDBusConnection::disconnectFromBus(u"second-launch"_s);
    app.delegate()->busService()->release();
}

void TestFileHandover::callerIsAnsweredBeforeTheFileAsksAnything()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("No session bus");
    // A binary file: opening it asks whether to hand it to its default application.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"picture.bin"_s);
    QVERIFY(TestFiles::writeFile(file, QByteArrayLiteral("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0")));
    const QString service = u"com.tessaramind.QuillmereHandoverAsks%1"_s.arg(QCoreApplication::applicationPid());

    QuillmereApp app;
    QVERIFY(app.delegate()->busService()->claim(service));
    app.launch();
    MainWindow* window = app.mainWindows().first();
    QTRY_VERIFY(window->contentView()->hostWindowID().has_value());

    // Once the question is up: had the caller its answer already? Then Cancel.
    std::optional<bool> answeredBeforeTheQuestion;
    QDBusPendingCall reply = QDBusPendingCall::fromError(QDBusError());
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || answeredBeforeTheQuestion)
            return;
        // A caller kept waiting here would give up and start a program of its own.
        answeredBeforeTheQuestion = QTest::qWaitFor([&] { return reply.isFinished(); }, 3000);
        box->reject();
    });
    watch.start();
    reply = handOver(service, file);
    QTRY_VERIFY_WITH_TIMEOUT(answeredBeforeTheQuestion.has_value(), 20000);
    QVERIFY(*answeredBeforeTheQuestion);
    QVERIFY2(!reply.isError(), qPrintable(reply.error().message()));
    QCOMPARE(app.mainWindows().size(), 1);

    QDBusConnection::disconnectFromBus(u"second-launch"_s);
    app.delegate()->busService()->release();
}

QUILLMERE_TEST_MAIN(TestFileHandover)
} // namespace tst_filehandover
#include "tst_filehandover.moc"
