#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/appbusservice.h"
#include "automation/scriptingbusservice.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"

namespace tst_singleinstance {

using namespace Qt::StringLiterals;

namespace {

bool nameOwned()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(AppBusService::defaultServiceName).value();
}

} // namespace

// The program runs once per session: a second launch hands its files to the running
// one and ends, and every file opens exactly once.
class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondLaunchHandsItsFilesOver();
    void largeScriptCallsLeaveTheBusAnswering();
};

void TestSingleInstance::secondLaunchHandsItsFilesOver()
{
    TestEnvironment::isolate();
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("No session bus");
    if (nameOwned())
        QSKIP("A Quillmere already runs on this session bus");
    QTemporaryDir dir;
    for (const char* name : {"a.md", "b.md", "c é.md"})
        QVERIFY(TestFiles::writeFile(dir.filePath(QString::fromUtf8(name)), "# note\n"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"QT_LOGGING_RULES"_s, u"quillmere.window.debug=true"_s);
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setWorkingDirectory(dir.path());
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(QUILLMERE_BINARY), {u"a.md"_s, u"b.md"_s});
    QVERIFY(first.waitForStarted());
    QString output;
    const auto opened = [&](const QString& name) {
        output += QString::fromUtf8(first.readAll());
        return output.count(u"opens "_s + QDir(dir.path()).filePath(name) + u'\n');
    };
    QTRY_VERIFY_WITH_TIMEOUT(nameOwned(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(opened(u"b.md"_s), 1, 20000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(dir.path());
    second.start(QStringLiteral(QUILLMERE_BINARY), {u"c é.md"_s});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(opened(u"c é.md"_s), 1, 20000);
    QTest::qWait(1200);
    QCOMPARE(opened(u"a.md"_s), 1);
    QCOMPARE(opened(u"b.md"_s), 1);
    QCOMPARE(opened(u"c é.md"_s), 1);
    QVERIFY2(output.contains(u"Window 1 opens"_s), qPrintable(output));
    QVERIFY2(!output.contains(u"Window 2"_s), qPrintable(output));
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    QVERIFY(first.waitForFinished(10000));
}

// A script's call with the largest text a call may carry, and one a character larger,
// are answered (the second refused as too large, not as another user's), and the
// program goes on answering scripts and second launches.
void TestSingleInstance::largeScriptCallsLeaveTheBusAnswering()
{
    TestEnvironment::isolate();
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("No session bus");
    if (nameOwned())
        QSKIP("A Quillmere already runs on this session bus");
    QTemporaryDir dir;
    QVERIFY(TestFiles::writeFile(dir.filePath(u"a.md"_s), "# a\n"));
    QVERIFY(TestFiles::writeFile(dir.filePath(u"later.md"_s), "# later\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"QT_LOGGING_RULES"_s, u"quillmere.window.debug=true"_s);
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setWorkingDirectory(dir.path());
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(QUILLMERE_BINARY), {u"a.md"_s});
    QVERIFY(first.waitForStarted());
    QString output;
    const auto opened = [&](const QString& name) {
        output += QString::fromUtf8(first.readAll());
        return output.count(u"opens "_s + QDir(dir.path()).filePath(name) + u'\n');
    };
    QTRY_VERIFY_WITH_TIMEOUT(nameOwned(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(opened(u"a.md"_s), 1, 20000);

    const auto script = [](const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            AppBusService::defaultServiceName, ScriptingBusService::objectPath, ScriptingBusService::interfaceName, method);
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 120000);
    };
    constexpr qsizetype largest = ScriptingBusService::maxTextLength;
    QDBusMessage reply = script(u"WriteContent"_s, {QString(largest, u'a')});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(script(u"Ping"_s).arguments().value(0).toString(), u"pong"_s);
    reply = script(u"WriteContent"_s, {QString(largest + 1, u'a')});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), u"org.freedesktop.DBus.Error.LimitsExceeded"_s);
    QCOMPARE(script(u"Ping"_s).arguments().value(0).toString(), u"pong"_s);
    // A call larger than what libdbus lets a connection hold in received messages
    // before it stops reading (63 MiB): refused, and the program reads on.
    reply = script(u"WriteContent"_s, {QString(70'000'000, u'a')});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), u"org.freedesktop.DBus.Error.LimitsExceeded"_s);
    QCOMPARE(script(u"Ping"_s).arguments().value(0).toString(), u"pong"_s);
    // A small document again, so that a slow machine does not spend the hand-over's wait
    // laying out the largest one.
    QCOMPARE(script(u"WriteContent"_s, {u"# small\n"_s}).type(), QDBusMessage::ReplyMessage);

    // The hand-over of a second launch still works.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(dir.path());
    second.start(QStringLiteral(QUILLMERE_BINARY), {u"later.md"_s});
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(opened(u"later.md"_s), 1, 60000);
    first.kill();
    QVERIFY(first.waitForFinished(10000));
}

QUILLMERE_TEST_GUILESS_MAIN(TestSingleInstance)
} // namespace tst_singleinstance
#include "tst_singleinstance.moc"
