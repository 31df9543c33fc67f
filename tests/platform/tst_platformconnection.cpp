/*
 * Checks that autocomplete is usable when its setting is on and the platform connection is
 * connected or in quota warning. The test works on the shared settings and the shared connection,
 * so each row must leave the connection disconnected for the next one.
 */
#include <QSignalSpy>
#include <QTest>

#include "platform/platformconnection.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_platformconnection {

using namespace Qt::StringLiterals;

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included at
// the end of the file.
class TestPlatformConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void autocompleteFollowsConnectionState_data();
    void autocompleteFollowsConnectionState();
};

void TestPlatformConnection::autocompleteFollowsConnectionState_data()
{
    QTest::addColumn<PlatformConnectionState>("state");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("disconnected") << PlatformConnectionState::disconnected() << false;
    QTest::newRow("connecting") << PlatformConnectionState::connecting() << false;
    QTest::newRow("connected") << PlatformConnectionState::connected() << true;
    // A low quota is only a warning: autocomplete stays available.
    QTest::newRow("quota warning") << PlatformConnectionState::quotaWarning(0.05) << true;
    QTest::newRow("error") << PlatformConnectionState::failed(TessaramindError::unknown(u"offline"_s)) << false;
}

void TestPlatformConnection::autocompleteFollowsConnectionState()
{
    QFETCH(PlatformConnectionState, state);
    QFETCH(bool, allowed);
    AppSettings& settings = AppSettings::shared();
    PlatformConnection& connection = PlatformConnection::shared();
    QSignalSpy changed(&connection, &PlatformConnection::connectionStateChanged);
    // Every row starts from disconnected, so setting that same state again emits nothing, while
    // the other states emit once.
    connection.setConnectionState(state);
    // The signal fires on a real change only.
    QCOMPARE(changed.count(), state == PlatformConnectionState::disconnected() ? 0 : 1);
    QCOMPARE(connection.connectionState(), state);
    settings.setEnableAutocomplete(true);
    QCOMPARE(settings.canUseAutocomplete(), allowed);
    // With the setting off the answer is no in every state, connected included.
    settings.setEnableAutocomplete(false);
    QVERIFY(!settings.canUseAutocomplete());
    // Restores the starting state that the next row's signal count depends on.
    connection.setConnectionState(PlatformConnectionState::disconnected());
}

QUILLMERE_TEST_GUILESS_MAIN(TestPlatformConnection)
} // namespace tst_platformconnection
#include "tst_platformconnection.moc"
