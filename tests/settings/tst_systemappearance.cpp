/*
 * Checks how SystemAppearance decides whether the desktop is dark: first how single portal values
 * are read, then a live exchange over the session bus, and last the case where no portal answers
 * and the desktop's palette decides. In the live test a fake portal serves from a second thread,
 * while the object under test and the signal counter stay in the main one. The tests run in the
 * order they are declared, which matters for the last: the palette has to be looked at before
 * AppSettings replaces it.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#include "foundation/keyvaluestore.h"
#include "settings/appsettings.h"
#include "settings/systemappearance.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_systemappearance {

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// A settings portal of our own, under a name of this run's, serving from a thread of
// its own so that a blocking call from the main thread is answered.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Atomic because the test sets it from the main thread and Read() loads it in the portal's
    // thread.
    std::atomic<uint> colorScheme{0};

public slots:
    // Answers as the portal does: a variant holding the value's variant.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        Q_UNUSED(group);
        Q_UNUSED(key);
        // With colorScheme at 1 the reply is a variant holding a variant holding an unsigned 1,
        // the shape that the "inside variants" row below feeds in directly.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(colorScheme.load()))));
    }
};

// Counts the portal's change signals as they reach the main thread.
class SignalCounter : public QObject {
    Q_OBJECT
public:
    int count = 0;
public slots:
    void settingChanged(const QString&, const QString&, const QDBusVariant&) { ++count; }
};

// Builds the JSON record that AppSettings loads from its store. Both arguments are pasted in
// unescaped between quotes that belong to the neighbouring raw strings, so neither may contain a
// quote or a backslash.
QByteArray storedRecord(const char* theme, const char* scheme)
{
    return QByteArray(R"({"templateId":")") + theme
        + R"(","fontSize":14,"lineSpacing":1.6,"showLineNumbers":false,)"
          R"("wordWrap":true,"autoSave":true,"spellCheck":false,"enableAutocomplete":false,"colorScheme":")"
        + scheme + R"(","templatesFollowSystemAppearance":true})";
}

bool desktopPortalPresent()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QString name = QStringLiteral("org.freedesktop.portal.Desktop");
    // A portal that isn't running but can be started by the bus counts as present, since a call to
    // it would launch it. Without a bus connection interface() is null and the answer is false.
    return bus && (bus->isServiceRegistered(name) || bus->activatableServiceNames().value().contains(name));
}

} // namespace

class TestSystemAppearance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void portalColorScheme_data();
    void portalColorScheme();
    void portalAnswerAndChangesAreFollowed();
    // Last: it is about the first use of the shared instance.
    void desktopPaletteIsTakenBeforeOursIsApplied();
};

void TestSystemAppearance::initTestCase()
{
    TestEnvironment::isolateSystemDirs();
}

void TestSystemAppearance::portalColorScheme_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("dark"); // -1: no answer, the desktop's palette decides

    QTest::newRow("no preference") << QVariant::fromValue(0u) << -1;
    QTest::newRow("dark") << QVariant::fromValue(1u) << 1;
    QTest::newRow("light") << QVariant::fromValue(2u) << 0;
    QTest::newRow("unknown value") << QVariant::fromValue(3u) << -1;
    QTest::newRow("inside variants") << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))) << 1;
    QTest::newRow("signed integer") << QVariant::fromValue(2) << 0;
    // QVariant would readily convert this text to the number 1, so the row fails if the value is
    // converted without a look at its type.
    QTest::newRow("text") << QVariant(QStringLiteral("1")) << -1;
    QTest::newRow("nothing") << QVariant() << -1;
}

void TestSystemAppearance::portalColorScheme()
{
    QFETCH(QVariant, value);
    QFETCH(int, dark);
    QCOMPARE(SystemAppearance::darkFromPortalValue(value), dark < 0 ? std::nullopt : std::optional<bool>(dark == 1));
}

void TestSystemAppearance::portalAnswerAndChangesAreFollowed()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        QSKIP("no session bus");
    // The process id keeps parallel runs apart. The "p" is needed because no part of a bus name
    // may begin with a digit: process 4711 claims a name ending in ".p4711".
    const QString service = QStringLiteral("org.quillmere.TestPortal.p%1").arg(QCoreApplication::applicationPid());
    QThread thread;
    auto* portal = new FakePortal;
    portal->colorScheme = 1;
    portal->moveToThread(&thread);
    connect(&thread, &QThread::finished, portal, &QObject::deleteLater);
    thread.start();
    QDBusConnection portalBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
    QVERIFY(portalBus.registerService(service));
    QVERIFY(portalBus.registerObject(portalPath, portal, QDBusConnection::ExportAllSlots));
    // Runs on each way out from here, also when a failed check returns early. The portal leaves
    // the bus before its thread stops; the end of the thread then deletes it through deleteLater,
    // and wait() is needed because a QThread must not be destroyed while running.
    const auto stop = qScopeGuard([&] {
        portalBus.unregisterObject(portalPath);
        portalBus.unregisterService(service);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        thread.quit();
        thread.wait();
    });

    // The desktop answers dark at start.
    SystemAppearance appearance(session, service);
    // No event loop has run in this thread yet, so the portal's answer must have been fetched by a
    // blocking call.
    QVERIFY(appearance.isDark());
    QSignalSpy changed(&appearance, &SystemAppearance::changed);
    SignalCounter counter;
    QVERIFY(session.connect(service, portalPath, portalInterface, QStringLiteral("SettingChanged"), &counter,
                            SLOT(settingChanged(QString, QString, QDBusVariant))));
    int sent = 0;
    const auto announce = [&](const QString& group, const QString& key, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, portalInterface, QStringLiteral("SettingChanged"));
        // One variant layer here, against two in the reply of Read(); both shapes have to be
        // understood.
        signal << group << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        QVERIFY(portalBus.send(signal));
        ++sent;
        // Runs the event loop until the counter has seen each signal sent so far. Without this
        // wait, the checks that nothing changed could pass simply because the signal had not
        // arrived.
        QTRY_COMPARE(counter.count, sent);
    };

    // No preference: the desktop's palette (light here) decides.
    announce(appearanceGroup, colorSchemeKey, 0);
    QCOMPARE(changed.size(), 1);
    QVERIFY(!appearance.isDark());
    // Other settings are no concern of ours.
    announce(QStringLiteral("org.freedesktop.other"), colorSchemeKey, 1);
    // Right group with the wrong key, after the wrong group with the right key. Both carry 1, so a
    // missing filter would turn the appearance dark.
    announce(appearanceGroup, QStringLiteral("accent-color"), 1);
    QCOMPARE(changed.size(), 1);
    QVERIFY(!appearance.isDark());
    announce(appearanceGroup, colorSchemeKey, 1);
    QCOMPARE(changed.size(), 2);
    QVERIFY(appearance.isDark());
    announce(appearanceGroup, colorSchemeKey, 2);
    QCOMPARE(changed.size(), 3);
    QVERIFY(!appearance.isDark());
    // The same answer again is no change.
    announce(appearanceGroup, colorSchemeKey, 2);
    QCOMPARE(changed.size(), 3);
}

void TestSystemAppearance::desktopPaletteIsTakenBeforeOursIsApplied()
{
    if (desktopPortalPresent())
        QSKIP("the desktop's portal answers on this session bus");
    const QPalette desktop = QGuiApplication::palette();
    QVERIFY(desktop.color(QPalette::Window).lightness() > desktop.color(QPalette::WindowText).lightness());

    // The stored theme is dark and has no light palette: loading applies a dark palette.
    QTemporaryDir dir;
    KeyValueStore store(dir.filePath(QStringLiteral("defaults.conf")));
    QVERIFY(store.setData(AppSettings::settingsKey, storedRecord("coder", "Automatic")));
    AppSettings settings(store);
    // Lightness runs from 0 to 255. This proves the application's palette is dark by now, so a
    // first look at the desktop made only after this point would wrongly find it dark.
    QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() < 128);

    // The desktop is light all the same, and "automatic" follows the desktop.
    QVERIFY(!AppSettings::globalSystemIsDark());
    settings.applyTemplate(EditorTemplate::neutral());
    QCOMPARE(settings.resolvedThemeColors(), EditorTemplate::neutral().colors);
}

QUILLMERE_TEST_MAIN(TestSystemAppearance)
} // namespace tst_systemappearance
#include "tst_systemappearance.moc"
