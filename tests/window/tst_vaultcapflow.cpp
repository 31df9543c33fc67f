/*
 * Builds a vault of 30,000 notes against a cap of 20,000 and drives it through two dialogs in one
 * window. A sheet presenter answers each dialog from inside the callback and counts it, so the
 * test body only waits on counters and model state. The first answer leads to the settings
 * commands, the second turns the vault lazy and stores the ticked box. The steps build on one
 * another: the toggle needs the vault left indexed by the capped scan, and the last checks need
 * the choice already written to the settings file.
 */
#include <QTest>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "foundation/commandbus.h"
#include "foundation/keyvaluestore.h"
#include "panels/vaultcapreacheddialog.h"
#include "panels/vaultmodedowngradedialog.h"
#include "panels/vaultmodetogglebutton.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/editorwindows.h"

#include "windowfixture.h"

namespace tst_vaultcapflow {

// A vault larger than the file cap, opened indexed, from the cap dialog to the settings
// and on to the lazy tree, whose "don't ask again" outlives the settings in memory.
class TestVaultCapFlow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void capDialogRaisesTheCapInTheSettingsAndTheDowngradeChoiceLasts();

private:
    QTemporaryDir m_dir;
    std::function<void()> m_showSettings;
};

namespace {

constexpr int folders = 100;
constexpr int notesPerFolder = 300;
constexpr qint64 cap = 20000;

// Matches on the translated text, so it follows the current language. Returns null when no button
// carries that label.
QPushButton* buttonLabelled(QDialog& dialog, const QString& key)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == L10n::f(key))
            return button;
    return nullptr;
}

} // namespace

void TestVaultCapFlow::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_dir.isValid());
    // 30,000 empty notes in 100 folders.
    for (int f = 0; f < folders; ++f) {
        // Pads the number to three digits: folder 7 becomes "folder007".
        const QString folder = m_dir.filePath(u"vault/folder%1"_qs.arg(f, 3, 10, QChar(u'0')));
        QVERIFY(QDir().mkpath(folder));
        for (int n = 0; n < notesPerFolder; ++n) {
            QFile note(folder + u"/note%1.md"_qs.arg(n));
            QVERIFY(note.open(QIODevice::WriteOnly));
        }
    }
    AppSettings& settings = AppSettings::shared();
    settings.setVaultScanFileCap(cap);
    // Starts from false on disk, so the true read back at the end has to come from ticking the
    // box.
    settings.setHasSuppressedVaultModeDowngradeWarning(false);
    QVERIFY(settings.saveSettings());
    // Kept for cleanup, because the test replaces this shared callback with a lambda that refers
    // to its own local counter.
    m_showSettings = EditorWindows::shared().showSettings;
}

void TestVaultCapFlow::cleanupTestCase()
{
    EditorWindows::shared().showSettings = m_showSettings;
}

void TestVaultCapFlow::capDialogRaisesTheCapInTheSettingsAndTheDowngradeChoiceLasts()
{
    Window w;
    int settingsShown = 0;
    EditorWindows::shared().showSettings = [&] { ++settingsShown; };
    QStringList posted;
    QObject context;
    for (const QString& name : {CommandNames::openPreferences, CommandNames::selectVaultSettingsTab})
        CommandBus::shared().observe(name, &context, [&](const CommandNotification& n) { posted << n.name; });

    int capDialogs = 0;
    int downgradeDialogs = 0;
    // Nothing here runs a dialog's event loop: each branch must finish its dialog before result()
    // is read.
    w.content()->setSheetPresenter([&](QDialog& dialog) {
        if (auto* capDialog = qobject_cast<VaultCapReachedDialog*>(&dialog)) {
            ++capDialogs;
            QPushButton* raise = buttonLabelled(*capDialog, u"vault.mode.cap_reached.button.raise"_qs);
            if (raise)
                raise->click();
        } else if (auto* downgrade = qobject_cast<VaultModeDowngradeDialog*>(&dialog)) {
            ++downgradeDialogs;
            downgrade->dontAskAgain()->setChecked(true);
            // QDialog passes Return to its default button only while that button is visible, so
            // the dialog is shown first.
            downgrade->show();
            QTest::keyClick(downgrade, Qt::Key_Return);
        }
        return dialog.result();
    });

    w.model()->openVault(m_dir.filePath(u"vault"_qs), VaultEnumerationMode::indexedVault);
    QTRY_COMPARE_WITH_TIMEOUT(capDialogs, 1, 30000);
    QCOMPARE(posted, (QStringList{CommandNames::openPreferences, CommandNames::selectVaultSettingsTab}));
    QTRY_COMPARE(settingsShown, 1);
    QVERIFY(!w.model()->showCapReachedDialog());
    // The scan stopped at the cap; the vault stays indexed.
    QTRY_VERIFY(!w.model()->indexBuildProgress().has_value());
    QVERIFY(!w.model()->vaultNotes().isEmpty());
    // At most 20,000 of the 30,000 notes may be listed.
    QVERIFY(w.model()->vaultNotes().size() <= cap);
    QCOMPARE(w.model()->activeVault()->enumerationMode, VaultEnumerationMode::indexedVault);

    // The sidebar's mode toggle asks before the vault turns lazy; the box is ticked.
    auto* toggle = w.window->findChild<VaultModeToggleButton*>();
    QVERIFY(toggle);
    toggle->toggleMode();
    QTRY_COMPARE(downgradeDialogs, 1);
    QTRY_COMPARE(w.model()->activeVault()->enumerationMode, VaultEnumerationMode::lazyTree);
    // Turning lazy must not bring up the cap dialog a second time.
    QCOMPARE(capDialogs, 1);

    // Settings read afresh from the file (as after a restart) keep the choice.
    KeyValueStore store(KeyValueStore::shared().filePath());
    AppSettings restarted(store);
    QVERIFY(restarted.hasSuppressedVaultModeDowngradeWarning());
    QCOMPARE(restarted.vaultScanFileCap(), cap);
}

QUILLMERE_TEST_MAIN(TestVaultCapFlow)
} // namespace tst_vaultcapflow
#include "tst_vaultcapflow.moc"
