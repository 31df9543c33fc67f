#pragma once

// What the tests of the scripting interface on the bus share: the service on a session bus
// (run under dbus-run-session; as root, over a bus of the test's own that callers of
// every user may join), and the calls other programs make to it, with gdbus, with
// dbus-send, or over a second connection of this process.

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

namespace scriptingbusfixture {

// The base of the bus tests: the vault of ScriptingVaultTest, the service on the bus, and
// the calls of other programs.
class ScriptingBusTest : public ScriptingVaultTest {
protected:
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
        for (const char* candidate : {"/usr/share/dbus-1/session.conf", "/etc/dbus-1/session.conf"})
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

    // The set-up of every bus test: each test's slots of these names call them.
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
};

} // namespace scriptingbusfixture
