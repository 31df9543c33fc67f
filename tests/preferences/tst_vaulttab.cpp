/*
 * Exercises the vault settings view, from text parsing up to what is stored. The static helpers
 * parseFileCap() and stepped() are checked on their own values, then typing and stepping are
 * repeated through a view to see that field, error label and settings agree. Tests that store
 * something make their own PreferencesFixture, and what must be in the settings before the view
 * reads them is set before the view is built. Folder edits go through the field, the list's Delete
 * key or removeSkipFolder().
 */
#include <QTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QToolButton>

#include "preferences/preferencesvaultview.h"
#include "preferences/segmentedpicker.h"
#include "preferencesfixture.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_vaulttab {

// The Vault tab: the file cap (typed or stepped), the skipped folders, the default mode
// and the downgrade warning.
class TestVaultTab : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void parseFileCap_data();
    void parseFileCap();
    void typedCapIsStoredOrRefused_data();
    void typedCapIsStoredOrRefused();
    void stepper_data();
    void stepper();
    void addSkipFolder_data();
    void addSkipFolder();
    void deleteSkipFolders();
    void modeAndWarning();
};

void TestVaultTab::initTestCase()
{
    TestEnvironment::isolate();
    L10n::setOverrideLanguage(AppLanguage::en);
}

void TestVaultTab::parseFileCap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value"); // 0: refused
    QTest::newRow("750") << u"750"_qs << qint64(750);
    // Blanks around the number are ignored, but the rest must be a whole number: "1.5" is refused,
    // not cut to 1.
    QTest::newRow("spaces") << u" 20000 "_qs << qint64(20000);
    // 1 is the smallest accepted cap, as 0 and negative numbers are refused.
    QTest::newRow("one") << u"1"_qs << qint64(1);
    QTest::newRow("zero") << u"0"_qs << qint64(0);
    QTest::newRow("negative") << u"-5"_qs << qint64(0);
    QTest::newRow("letters") << u"abc"_qs << qint64(0);
    QTest::newRow("fraction") << u"1.5"_qs << qint64(0);
    QTest::newRow("empty") << QString() << qint64(0);
}

void TestVaultTab::parseFileCap()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    const std::optional<qint64> parsed = PreferencesVaultView::parseFileCap(text);
    // A refusal comes back as an empty optional, which value_or(0) turns into 0 so that one column
    // can hold both outcomes.
    QCOMPARE(parsed.value_or(0), value);
}

void TestVaultTab::typedCapIsStoredOrRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<bool>("refused");
    // 750 lies under 1000, where the stepper stops. That limit binds the stepper only, so a typed
    // 750 is stored as it is.
    QTest::newRow("below the stepper's range is kept") << u"750"_qs << qint64(750) << false;
    // A refused entry leaves the cap at the 20000 a fresh fixture starts with, hence 20000 in the
    // stored column.
    QTest::newRow("zero is refused") << u"0"_qs << qint64(20000) << true;
    QTest::newRow("negative is refused") << u"-3"_qs << qint64(20000) << true;
    QTest::newRow("no number is refused") << u"lots"_qs << qint64(20000) << true;
}

void TestVaultTab::typedCapIsStoredOrRefused()
{
    QFETCH(QString, typed);
    QFETCH(qint64, stored);
    QFETCH(bool, refused);
    PreferencesFixture fixture;
    PreferencesVaultView view(*fixture.settings);
    QCOMPARE(view.fileCapField()->text(), u"20000"_qs);
    view.fileCapField()->setText(typed);
    // QLineEdit::setText() does not emit editingFinished, so the test commits the text itself.
    view.commitFileCap();
    QCOMPARE(fixture.settings->vaultScanFileCap(), stored);
    QCOMPARE(fixture.reloaded()->vaultScanFileCap(), stored);
    // The view is never shown, so isVisible() would be false for the label in either case.
    // isHidden() tells whether the label itself was hidden.
    QCOMPARE(!view.fileCapError()->isHidden(), refused);
    // After a refusal the field goes back to the stored number: "lots" becomes "20000" again.
    QCOMPARE(view.fileCapField()->text(), QString::number(stored));
}

void TestVaultTab::stepper_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("direction");
    QTest::addColumn<qint64>("result");
    // One step is 1000, so 20000 becomes 21000 or 19000. At 500000 and at 1000 a step outwards
    // changes nothing.
    QTest::newRow("up from 20000") << qint64(20000) << 1 << qint64(21000);
    QTest::newRow("down from 20000") << qint64(20000) << -1 << qint64(19000);
    QTest::newRow("up at the top") << qint64(500000) << 1 << qint64(500000);
    QTest::newRow("down at the bottom") << qint64(1000) << -1 << qint64(1000);
}

void TestVaultTab::stepper()
{
    QFETCH(qint64, start);
    QFETCH(int, direction);
    QFETCH(qint64, result);
    // The arithmetic is checked first by itself, then the same step through a view, which must
    // also refresh the field.
    QCOMPARE(PreferencesVaultView::stepped(start, direction), result);
    PreferencesFixture fixture;
    fixture.settings->setVaultScanFileCap(start);
    PreferencesVaultView view(*fixture.settings);
    view.stepFileCap(direction);
    QCOMPARE(fixture.settings->vaultScanFileCap(), result);
    QCOMPARE(view.fileCapField()->text(), QString::number(result));
}

void TestVaultTab::addSkipFolder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("leftInField");
    QTest::newRow("trimmed") << u"  build-out \n"_qs << true << QString();
    // This row relies on a fresh fixture's list already holding node_modules. The next row shows
    // that the comparison minds letter case, as Node_Modules is added beside it.
    QTest::newRow("duplicate") << u"node_modules"_qs << false << u"node_modules"_qs;
    QTest::newRow("other letter case") << u"Node_Modules"_qs << true << QString();
    QTest::newRow("white space only") << u"   "_qs << false << u"   "_qs;
}

void TestVaultTab::addSkipFolder()
{
    QFETCH(QString, typed);
    QFETCH(bool, added);
    QFETCH(QString, leftInField);
    PreferencesFixture fixture;
    AppSettings& settings = *fixture.settings;
    const QStringList before = settings.vaultScanSkipFolders();
    PreferencesVaultView view(settings);
    QSignalSpy changes(&settings, &AppSettings::changed);
    view.newSkipFolderField()->setText(typed);
    // The button looks only at whether the text is blank. For the duplicate it is therefore
    // enabled, and the refusal comes when the entry is submitted.
    QCOMPARE(view.addButton()->isEnabled(), !typed.trimmed().isEmpty());
    QTest::keyClick(view.newSkipFolderField(), Qt::Key_Return);
    // A refused folder must not touch the settings at all, so not even a signal for an unchanged
    // list is allowed.
    QCOMPARE(changes.count(), added ? 1 : 0);
    QStringList expected = before;
    if (added)
        expected.append(typed.trimmed());
    QCOMPARE(settings.vaultScanSkipFolders(), expected);
    QCOMPARE(fixture.reloaded()->vaultScanSkipFolders(), expected);
    // An added folder empties the field. Refused text stays exactly as typed, blanks included, so
    // the user can correct it.
    QCOMPARE(view.newSkipFolderField()->text(), leftInField);
    QCOMPARE(view.skipFolderList()->count(), expected.size());
}

void TestVaultTab::deleteSkipFolders()
{
    PreferencesFixture fixture;
    AppSettings& settings = *fixture.settings;
    settings.setVaultScanSkipFolders({u"a"_qs, u"b"_qs, u"c"_qs});
    PreferencesVaultView view(settings);
    view.show();
    view.activateWindow();
    // A widget gets keyboard focus only in an active window, so the window has to be active before
    // the list is given focus and the Delete key.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.skipFolderList()->setFocus();
    // Row 1 is "b". Taking the middle one shows that the current row is removed, and not simply
    // the first or the last.
    view.skipFolderList()->setCurrentRow(1);
    QTest::keyClick(view.skipFolderList(), Qt::Key_Delete);
    QCOMPARE(settings.vaultScanSkipFolders(), QStringList({u"a"_qs, u"c"_qs}));
    view.removeSkipFolder(0);
    // The same index again: once "a" is gone, "c" has moved up to 0.
    view.removeSkipFolder(0);
    QVERIFY(settings.vaultScanSkipFolders().isEmpty());
    // An emptied list stays empty after a restart.
    QVERIFY(fixture.reloaded()->vaultScanSkipFolders().isEmpty());
}

void TestVaultTab::modeAndWarning()
{
    PreferencesFixture fixture;
    AppSettings& settings = *fixture.settings;
    PreferencesVaultView view(settings);
    // A fresh fixture starts on segment 0, so the click on segment 1 is a real change to
    // indexedVault.
    QCOMPARE(view.modePicker()->selectedIndex(), 0);
    view.modePicker()->segment(1)->click();
    QCOMPARE(settings.vaultDefaultMode(), VaultEnumerationMode::indexedVault);
    QCOMPARE(fixture.reloaded()->vaultDefaultMode(), VaultEnumerationMode::indexedVault);
    // click() toggles the box, so the stored flag comes out true only if the box starts unchecked.
    view.suppressWarningBox()->click();
    QVERIFY(fixture.reloaded()->hasSuppressedVaultModeDowngradeWarning());
}

QUILLMERE_TEST_MAIN(TestVaultTab)
} // namespace tst_vaulttab
#include "tst_vaulttab.moc"
