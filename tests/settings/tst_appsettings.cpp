#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <limits>
#include <memory>

#include <cstdio>
#include <sys/stat.h>

#include "boundedchild.h"
#include "foundation/keyvaluestore.h"
#include "settings/appsettings.h"
#include "settings/defaultappregistration.h"
#include "settings/recentpathmoves.h"
#include "settings/systemappearance.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_appsettings {

namespace {

// The ten required keys, nothing else.
const QByteArray requiredOnly =
    R"({"templateId":"book","fontSize":16,"lineSpacing":1.8,"showLineNumbers":true,"wordWrap":false,)"
    R"("autoSave":false,"spellCheck":true,"enableAutocomplete":true,"colorScheme":"Light",)"
    R"("templatesFollowSystemAppearance":false})";

// A record as a user's installation holds it, every key present, in the written order.
const QByteArray recorded =
    R"({"templateId":"diary","fontSize":17.5,"lineSpacing":1.7,"showLineNumbers":true,"wordWrap":true,)"
    R"("autoSave":false,"spellCheck":false,"enableAutocomplete":true,"windowOpacity":0.85,"colorScheme":"Dark",)"
    R"("templatesFollowSystemAppearance":true,)"
    R"("updateConfig":{"enabled":false,"channel":"beta","checkOnStartup":false,"checkIntervalHours":168},)"
    R"("editorPadding":22,)"
    R"("templateDefaults":{"author":"Ada","rightsNotice":"CC BY 4.0","license":"Open","language":"de",)"
    R"("unit":"Writing & Media","category":"Novel","recommendedTheme":"book","aiHintStyle":"Creative",)"
    R"("storageLocation":"~/Templates"},)"
    R"("repositorySettings":{"preferredMode":"External Git","defaultExternalCloneRoot":"/home/ada/Repos",)"
    R"("providerConfigurations":[{"provider":"github","serverURL":"https://github.com","username":"ada",)"
    R"("useSSH":true,"isEnabled":true}],"workspaces":[{"id":"0B6A4B8E-3F7A-4C59-9E1A-2B7C5D9E1F30",)"
    R"("provider":"github","name":"notes","localPath":"/home/ada/Repos/notes","remoteURL":"https://github.com/ada/notes.git",)"
    R"("currentBranch":"main","isDirty":false,"lastStatusCheck":734567890.25}]},)"
    R"("isDefaultAppForMarkdown":false,"isDefaultAppForText":false,"isSidebarVisible":false,)"
    R"("vaultSidebarWidth":280,"inspectorSidebarWidth":320.5,"defaultWorkspaceFolderBookmark":"L2hvbWUvYWRhL05vdGVz",)"
    R"("isInspectorVisible":false,"splitViewActive":true,"splitViewRatio":0.35,"dropFileMode":"insertContent",)"
    R"("autocompleteDebounceSeconds":1.5,"vaultScanFileCap":5000,"vaultScanSkipFolders":[".git","build"],)"
    R"("vaultDefaultMode":"indexedVault","hasSuppressedVaultModeDowngradeWarning":true})";

QByteArray withKey(QByteArray record, const QByteArray& entry)
{
    record.chop(1);
    return record + "," + entry + "}";
}

// The record with the entry's key set to the entry's value: replaced where the record
// has the key, else added.
QByteArray withEntry(const QByteArray& record, const QByteArray& entry)
{
    const QByteArray key = entry.left(entry.indexOf(':') + 1);
    const qsizetype at = record.indexOf(key);
    if (at < 0)
        return withKey(record, entry);
    qsizetype end = at + key.size();
    while (end < record.size() && record.at(end) != ',' && record.at(end) != '}')
        ++end;
    QByteArray out = record;
    return out.replace(at, end - at, entry);
}

// A numeric setting read by its name.
QVariant numericSetting(const AppSettings& s, const QString& setting)
{
    if (setting == u"fontSize")
        return s.fontSize();
    if (setting == u"lineSpacing")
        return s.lineSpacing();
    if (setting == u"editorPadding")
        return s.editorPadding();
    if (setting == u"autocompleteDebounceSeconds")
        return s.autocompleteDebounceSeconds();
    if (setting == u"windowOpacity")
        return s.windowOpacity();
    if (setting == u"vaultSidebarWidth")
        return s.vaultSidebarWidth();
    if (setting == u"inspectorSidebarWidth")
        return s.inspectorSidebarWidth();
    if (setting == u"splitViewRatio")
        return s.splitViewRatio();
    if (setting == u"vaultScanFileCap")
        return double(s.vaultScanFileCap());
    return QVariant();
}

// A numeric setting assigned by its name.
void setNumericSetting(AppSettings& s, const QString& setting, double value)
{
    if (setting == u"fontSize")
        s.setFontSize(value);
    else if (setting == u"lineSpacing")
        s.setLineSpacing(value);
    else if (setting == u"editorPadding")
        s.setEditorPadding(value);
    else if (setting == u"autocompleteDebounceSeconds")
        s.setAutocompleteDebounceSeconds(value);
    else if (setting == u"windowOpacity")
        s.setWindowOpacity(value);
    else if (setting == u"vaultSidebarWidth")
        s.setVaultSidebarWidth(value);
    else if (setting == u"inspectorSidebarWidth")
        s.setInspectorSidebarWidth(value);
    else if (setting == u"splitViewRatio")
        s.setSplitViewRatio(value);
    else if (setting == u"vaultScanFileCap")
        s.setVaultScanFileCap(qint64(value));
}

} // namespace

using namespace Qt::StringLiterals;

class TestAppSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstRunKeepsInitialValuesAndWritesNothing();
    void oneChangeWritesTheWholeRecordInOrder();
    void recordedRecordSurvivesARestartByteForByte();
    void requiredKeysOnly();
    void loadedValuesAreBoundedAndMapped_data();
    void loadedValuesAreBoundedAndMapped();
    void assignedValuesStayInRange_data();
    void assignedValuesStayInRange();
    void unwritableSettingsFileIsReported();
    void fifoAtTheSettingsPathStartsWithDefaults();
    void unreadableRecordIsKept_data();
    void unreadableRecordIsKept();
    void nonFiniteValueStoresNothing();
    void legacyKeysMigrateOnlyWhenCurrentIsEmpty();
    void listsLoadFromLegacyKeysWithoutCopying();
    void recentDocuments();
    void recentVaults();
    void recentEntriesFollowMoves_data();
    void recentEntriesFollowMoves();
    void recentEntriesFollowMovesThroughALink();
    void unreadableRecentListsAreKept();
    void resolvedThemeColors_data();
    void resolvedThemeColors();
    void applyTemplateAndReset();
    void opacityIsBoundedWhenApplied();
    void canUseAutocomplete();
    void defaultAppSwitchCanBeTurnedOff();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<AppSettings> open() { return std::make_unique<AppSettings>(*m_store); }
};

void TestAppSettings::initTestCase()
{
    TestEnvironment::isolateSystemDirs();
    SystemAppearance::shared().overrideForTesting(false);
}

void TestAppSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<KeyValueStore>(m_dir->filePath(u"defaults.conf"_qs));
}

void TestAppSettings::cleanup()
{
    m_store.reset();
    m_dir.reset();
}

// A FIFO where the settings file belongs: the settings start with their initial values
// (in a child process whose time is bounded, so that waiting for a writer that never
// comes cannot hang the run), and a change is kept for the session.
void TestAppSettings::fifoAtTheSettingsPathStartsWithDefaults()
{
    const QString file = m_dir->filePath(u"fifo.conf"_qs);
    QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    const BoundedChild::Outcome outcome = BoundedChild::run(256 * 1024 * 1024, 10, [&file] {
        KeyValueStore store(file);
        AppSettings settings(store);
        const bool defaults = settings.fontSize() == 14.0 && settings.vaultScanFileCap() == 20000
            && settings.currentTemplate().id == u"coder" && settings.recentDocuments().isEmpty();
        settings.setFontSize(16);
        const bool changed = settings.fontSize() == 16.0;
        if (!defaults || !changed)
            std::fprintf(stderr, "defaults %d, changed %d\n", defaults, changed);
        return defaults && changed;
    });
    QVERIFY2(outcome.passed, qPrintable(outcome.description));
}

void TestAppSettings::firstRunKeepsInitialValuesAndWritesNothing()
{
    auto s = open();
    QCOMPARE(s->currentTemplate().id, u"coder"_qs);
    QCOMPARE(s->fontSize(), 14.0);
    QCOMPARE(s->lineSpacing(), 1.6);
    QCOMPARE(s->windowOpacity(), 1.0);
    QCOMPARE(s->splitViewRatio(), 0.5);
    QCOMPARE(s->vaultScanFileCap(), qint64(20000));
    QCOMPARE(s->vaultScanSkipFolders(),
             (QStringList{".git", "node_modules", ".build", "target", "DerivedData", ".next", "dist", ".venv", "Pods",
                          "vendor"}));
    QCOMPARE(s->dropFileMode(), DropFileMode::open);
    QCOMPARE(s->autocompleteDebounceSeconds(), 2.0);
    QCOMPARE(s->vaultDefaultMode(), VaultEnumerationMode::lazyTree);
    QCoreApplication::processEvents(); // the start-up registration check
    QVERIFY(!m_store->contains(AppSettings::settingsKey));
    QVERIFY(!m_store->contains(AppSettings::recentDocumentsKey));
}

void TestAppSettings::oneChangeWritesTheWholeRecordInOrder()
{
    auto s = open();
    QSignalSpy will(s.get(), &AppSettings::objectWillChange);
    QSignalSpy changed(s.get(), &AppSettings::changed);
    s->setFontSize(15);
    s->setFontSize(15); // observers hear an unchanged value too
    QCOMPARE(will.size(), 2);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.first().first().toString(), u"fontSize"_qs);

    const QByteArray expected =
        R"({"templateId":"coder","fontSize":15,"lineSpacing":1.6,"showLineNumbers":false,"wordWrap":true,)"
        R"("autoSave":true,"spellCheck":false,"enableAutocomplete":false,"windowOpacity":1,"colorScheme":"Automatic",)"
        R"("templatesFollowSystemAppearance":true,)"
        R"("updateConfig":{"enabled":true,"channel":"stable","checkOnStartup":true,"checkIntervalHours":24},)"
        R"("editorPadding":15,"templateDefaults":)"
        + *TemplateDefaults::defaultValues().toJson().toJson() + R"(,"repositorySettings":)"
        + *RepositorySettings::defaultSettings().toJson().toJson()
        + R"(,"isDefaultAppForMarkdown":false,"isDefaultAppForText":false,"isSidebarVisible":true,)"
          R"("vaultSidebarWidth":260,"inspectorSidebarWidth":300,"isInspectorVisible":true,"splitViewActive":false,)"
          R"("splitViewRatio":0.5,"dropFileMode":"open","autocompleteDebounceSeconds":2,"vaultScanFileCap":20000,)"
          R"("vaultScanSkipFolders":[".git","node_modules",".build","target","DerivedData",".next","dist",".venv","Pods","vendor"],)"
          R"("vaultDefaultMode":"lazyTree","hasSuppressedVaultModeDowngradeWarning":false})";
    QCOMPARE(m_store->data(AppSettings::settingsKey).value_or(QByteArray()), expected);
}

void TestAppSettings::recordedRecordSurvivesARestartByteForByte()
{
    m_store->setData(AppSettings::settingsKey, recorded);
    {
        auto s = open();
        QCOMPARE(s->currentTemplate().id, u"diary"_qs);
        QCOMPARE(s->fontSize(), 17.5);
        QCOMPARE(s->colorScheme(), ColorScheme::dark);
        QCOMPARE(s->updateConfig().channel, UpdateChannel::beta);
        QCOMPARE(s->templateDefaults().author, u"Ada"_qs);
        QCOMPARE(s->repositorySettings().workspaces.size(), 1);
        QCOMPARE(s->defaultWorkspaceFolderBookmark(), std::optional<QByteArray>("/home/ada/Notes"));
        QCOMPARE(s->dropFileMode(), DropFileMode::insertContent);
        QCOMPARE(s->vaultDefaultMode(), VaultEnumerationMode::indexedVault);
        QCOMPARE(m_store->data(AppSettings::settingsKey).value_or(QByteArray()), recorded);
        s->saveSettings();
        QCOMPARE(m_store->data(AppSettings::settingsKey).value_or(QByteArray()), recorded);
    }
    auto again = open();
    again->saveSettings();
    QCOMPARE(m_store->data(AppSettings::settingsKey).value_or(QByteArray()), recorded);
}

void TestAppSettings::requiredKeysOnly()
{
    m_store->setData(AppSettings::settingsKey, requiredOnly);
    auto s = open();
    QCOMPARE(s->currentTemplate().id, u"book"_qs);
    QCOMPARE(s->fontSize(), 16.0);
    QCOMPARE(s->windowOpacity(), 1.0);
    QCOMPARE(s->editorPadding(), 15.0);
    QCOMPARE(s->vaultSidebarWidth(), 260.0);
    QCOMPARE(s->updateConfig(), UpdateConfig{});
    s->saveSettings();
    const QByteArray written = m_store->data(AppSettings::settingsKey).value_or(QByteArray());
    for (const char* key :
         {"windowOpacity", "updateConfig", "editorPadding", "templateDefaults", "repositorySettings", "splitViewRatio",
          "dropFileMode", "vaultScanSkipFolders", "hasSuppressedVaultModeDowngradeWarning"})
        QVERIFY2(written.contains(QByteArray("\"") + key + "\":"), key);
    QVERIFY(!written.contains("defaultWorkspaceFolderBookmark"));
}

void TestAppSettings::loadedValuesAreBoundedAndMapped_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("ratio below") << QByteArray(R"("splitViewRatio":0.05)") << u"splitViewRatio"_qs << QVariant(0.2);
    QTest::newRow("ratio above") << QByteArray(R"("splitViewRatio":0.95)") << u"splitViewRatio"_qs << QVariant(0.8);
    QTest::newRow("debounce below") << QByteArray(R"("autocompleteDebounceSeconds":0.1)")
                                    << u"autocompleteDebounceSeconds"_qs << QVariant(0.5);
    QTest::newRow("debounce above") << QByteArray(R"("autocompleteDebounceSeconds":12)")
                                    << u"autocompleteDebounceSeconds"_qs << QVariant(5.0);
    QTest::newRow("opacity unbounded") << QByteArray(R"("windowOpacity":0.3)") << u"windowOpacity"_qs << QVariant(0.3);
    QTest::newRow("opacity null") << QByteArray(R"("windowOpacity":null)") << u"windowOpacity"_qs << QVariant(1.0);
    QTest::newRow("drop split") << QByteArray(R"("dropFileMode":"split")") << u"dropFileMode"_qs
                                << QVariant(u"openInNewTab"_qs);
    QTest::newRow("drop path") << QByteArray(R"("dropFileMode":"path")") << u"dropFileMode"_qs
                               << QVariant(u"insertContent"_qs);
    QTest::newRow("drop unknown") << QByteArray(R"("dropFileMode":"Open")") << u"dropFileMode"_qs
                                  << QVariant(u"open"_qs);
    QTest::newRow("mode case") << QByteArray(R"("vaultDefaultMode":"IndexedVault")") << u"vaultDefaultMode"_qs
                               << QVariant(u"lazyTree"_qs);
    QTest::newRow("empty skip list") << QByteArray(R"("vaultScanSkipFolders":[])") << u"vaultScanSkipFolders"_qs
                                     << QVariant(QStringList());
    QTest::newRow("unknown theme") << QByteArray(R"("unknownKey":[1,2])") << u"templateId"_qs << QVariant(u"book"_qs);
    // Values no editor could show: bounded like every assignment.
    QTest::newRow("font size huge") << QByteArray(R"("fontSize":1e300)") << u"fontSize"_qs << QVariant(72.0);
    QTest::newRow("font size negative") << QByteArray(R"("fontSize":-50)") << u"fontSize"_qs << QVariant(6.0);
    QTest::newRow("line spacing zero") << QByteArray(R"("lineSpacing":0)") << u"lineSpacing"_qs << QVariant(1.0);
    QTest::newRow("padding negative") << QByteArray(R"("editorPadding":-3)") << u"editorPadding"_qs << QVariant(0.0);
    QTest::newRow("sidebar too narrow") << QByteArray(R"("vaultSidebarWidth":10)") << u"vaultSidebarWidth"_qs
                                        << QVariant(200.0);
    QTest::newRow("inspector too wide") << QByteArray(R"("inspectorSidebarWidth":99999)") << u"inspectorSidebarWidth"_qs
                                        << QVariant(520.0);
    QTest::newRow("scan cap negative") << QByteArray(R"("vaultScanFileCap":-1)") << u"vaultScanFileCap"_qs
                                       << QVariant(1.0);
    QTest::newRow("opacity above one") << QByteArray(R"("windowOpacity":5)") << u"windowOpacity"_qs << QVariant(1.0);
}

void TestAppSettings::loadedValuesAreBoundedAndMapped()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, setting);
    QFETCH(QVariant, value);
    m_store->setData(AppSettings::settingsKey, withEntry(requiredOnly, entry));
    auto s = open();
    QVariant actual = numericSetting(*s, setting);
    if (setting == u"dropFileMode")
        actual = rawValue(s->dropFileMode());
    else if (setting == u"vaultDefaultMode")
        actual = rawValue(s->vaultDefaultMode());
    else if (setting == u"vaultScanSkipFolders")
        actual = s->vaultScanSkipFolders();
    else if (setting == u"templateId")
        actual = s->currentTemplate().id;
    QCOMPARE(actual, value);
    // Written back in the mapped form; unknown keys are dropped.
    const QByteArray written = m_store->data(AppSettings::settingsKey).value_or(QByteArray());
    QVERIFY(!written.contains("unknownKey"));
    if (setting == u"dropFileMode")
        QVERIFY(written.contains("\"dropFileMode\":\"" + value.toString().toUtf8() + "\""));
}

void TestAppSettings::assignedValuesStayInRange_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("kept");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("font size huge") << u"fontSize"_qs << 1e300 << 72.0;
    QTest::newRow("font size negative") << u"fontSize"_qs << -50.0 << 6.0;
    QTest::newRow("font size NaN") << u"fontSize"_qs << nan << 14.0;
    QTest::newRow("font size infinite") << u"fontSize"_qs << infinity << 72.0;
    QTest::newRow("font size from the menu") << u"fontSize"_qs << 30.0 << 30.0;
    QTest::newRow("line spacing zero") << u"lineSpacing"_qs << 0.0 << 1.0;
    QTest::newRow("line spacing of a theme") << u"lineSpacing"_qs << 2.6 << 2.6;
    QTest::newRow("padding negative") << u"editorPadding"_qs << -5.0 << 0.0;
    QTest::newRow("padding huge") << u"editorPadding"_qs << 1e9 << 100.0;
    QTest::newRow("debounce short") << u"autocompleteDebounceSeconds"_qs << 0.1 << 0.5;
    QTest::newRow("debounce NaN") << u"autocompleteDebounceSeconds"_qs << nan << 2.0;
    QTest::newRow("opacity negative") << u"windowOpacity"_qs << -1.0 << 0.0;
    QTest::newRow("opacity NaN") << u"windowOpacity"_qs << nan << 1.0;
    QTest::newRow("opacity kept, bounded when applied") << u"windowOpacity"_qs << 0.3 << 0.3;
    QTest::newRow("sidebar width") << u"vaultSidebarWidth"_qs << -infinity << 200.0;
    QTest::newRow("inspector width") << u"inspectorSidebarWidth"_qs << 1e6 << 520.0;
    QTest::newRow("split ratio") << u"splitViewRatio"_qs << 0.95 << 0.8;
    QTest::newRow("scan cap zero") << u"vaultScanFileCap"_qs << 0.0 << 1.0;
    QTest::newRow("scan cap small") << u"vaultScanFileCap"_qs << 2.0 << 2.0;
    QTest::newRow("scan cap huge") << u"vaultScanFileCap"_qs << 1e15 << 10000000.0;
}

void TestAppSettings::assignedValuesStayInRange()
{
    QFETCH(QString, setting);
    QFETCH(double, value);
    QFETCH(double, kept);
    {
        auto s = open();
        setNumericSetting(*s, setting, value);
        QCOMPARE(numericSetting(*s, setting), QVariant(kept));
    }
    // Stored as kept, so nothing out of range is ever written.
    auto reopened = open();
    QCOMPARE(numericSetting(*reopened, setting), QVariant(kept));
}

void TestAppSettings::unwritableSettingsFileIsReported()
{
    // A folder where the settings file belongs.
    const QString path = m_dir->filePath(u"blocked/defaults.conf"_qs);
    QVERIFY(QDir().mkpath(path));
    KeyValueStore blocked(path);
    AppSettings s(blocked);
    QSignalSpy failed(&s, &AppSettings::writeFailed);

    const QRegularExpression warning(u"Could not write .*defaults\\.conf.*not a regular file"_qs);
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::ignoreMessage(QtWarningMsg, warning);
    s.setFontSize(16);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.takeFirst().first().toString(), AppSettings::settingsKey);

    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::ignoreMessage(QtWarningMsg, warning);
    s.addRecentDocument(u"/notes/a.md"_qs, u"A"_qs);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.takeFirst().first().toString(), AppSettings::recentDocumentsKey);

    // Once the folder is gone, the next change is stored and nothing more is reported.
    QVERIFY(QDir(path).removeRecursively());
    s.setFontSize(17);
    QVERIFY(failed.isEmpty());
    KeyValueStore reopened(path);
    QVERIFY(reopened.data(AppSettings::settingsKey).value_or(QByteArray()).contains("\"fontSize\":17,"));
}

void TestAppSettings::unreadableRecordIsKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray textFontSize = requiredOnly;
    textFontSize.replace("\"fontSize\":16", "\"fontSize\":\"16\"");
    QByteArray noScheme = requiredOnly;
    noScheme.replace("\"colorScheme\":\"Light\",", "");
    QTest::newRow("font size as text") << textFontSize;
    QTest::newRow("no colour scheme") << noScheme;
    QTest::newRow("broken workspace") << withKey(
        requiredOnly,
        R"("repositorySettings":{"preferredMode":"Tessaramind","defaultExternalCloneRoot":"/r","providerConfigurations":[],)"
        R"("workspaces":[{"provider":"github","name":"x"}]})");
    QTest::newRow("not json") << QByteArray("{\"templateId\":");
}

void TestAppSettings::unreadableRecordIsKept()
{
    QFETCH(QByteArray, bytes);
    m_store->setData(AppSettings::settingsKey, bytes);
    auto s = open();
    QCOMPARE(s->currentTemplate().id, u"coder"_qs);
    QCOMPARE(s->fontSize(), 14.0);
    QCOMPARE(m_store->data(AppSettings::unreadableBackupKey(AppSettings::settingsKey)), std::optional(bytes));
    s->setWordWrap(false); // the next save replaces the record, the backup stays
    QCOMPARE(m_store->data(AppSettings::unreadableBackupKey(AppSettings::settingsKey)), std::optional(bytes));
    QVERIFY(m_store->data(AppSettings::settingsKey) != std::optional(bytes));
}

void TestAppSettings::nonFiniteValueStoresNothing()
{
    auto s = open();
    s->setFontSize(18);
    const auto before = m_store->data(AppSettings::settingsKey);
    // The numeric settings never hold one (they are bounded); a nested record can.
    RepositorySettings repositories = RepositorySettings::defaultSettings();
    ExternalRepositoryWorkspace workspace;
    workspace.id = QUuid::createUuid();
    workspace.lastStatusCheck = Timestamp::fromSecondsSinceReference(std::numeric_limits<double>::quiet_NaN());
    repositories.workspaces.append(workspace);
    s->setRepositorySettings(repositories);
    QVERIFY(!s->saveSettings());
    QCOMPARE(m_store->data(AppSettings::settingsKey), before);
}

void TestAppSettings::legacyKeysMigrateOnlyWhenCurrentIsEmpty()
{
    const QByteArray documents =
        R"([{"id":"0B6A4B8E-3F7A-4C59-9E1A-2B7C5D9E1F30","path":"/a.md","title":"A","lastOpened":1,"isFavorite":true}])";
    m_store->setData(AppSettings::legacySettingsKey, requiredOnly);
    m_store->setData(AppSettings::legacyRecentDocumentsKey, documents);
    {
        auto s = open();
        QCOMPARE(s->currentTemplate().id, u"book"_qs);
        QCOMPARE(s->recentDocuments().size(), 1);
        QVERIFY(s->recentDocuments().first().isFavorite);
    }
    QVERIFY(m_store->contains(AppSettings::settingsKey));
    QCOMPARE(m_store->data(AppSettings::recentDocumentsKey), std::optional(documents));
    QVERIFY(!m_store->contains(AppSettings::recentVaultsKey)); // no legacy vault list to copy
    QVERIFY(m_store->contains(AppSettings::legacySettingsKey)); // left in place

    // Once the current key holds data, a changed legacy record is never read again.
    QByteArray otherLegacy = requiredOnly;
    otherLegacy.replace("\"book\"", "\"terminal\"");
    m_store->setData(AppSettings::legacySettingsKey, otherLegacy);
    auto s = open();
    QCOMPARE(s->currentTemplate().id, u"book"_qs);
}

void TestAppSettings::listsLoadFromLegacyKeysWithoutCopying()
{
    const QByteArray vaults =
        R"([{"id":"0B6A4B8E-3F7A-4C59-9E1A-2B7C5D9E1F30","path":"/v","displayName":"V","lastOpened":2}])";
    m_store->setData(AppSettings::settingsKey, requiredOnly);
    m_store->setData(AppSettings::legacyRecentVaultsKey, vaults);
    auto s = open();
    QCOMPARE(s->recentVaults().size(), 1);
    QCOMPARE(s->recentVaults().first().enumerationMode, VaultEnumerationMode::lazyTree);
    // Written back under the current key by the list's own save, without "mirrorWorkspaceId".
    const QByteArray written = m_store->data(AppSettings::recentVaultsKey).value_or(QByteArray());
    QVERIFY(written.contains("\"enumerationMode\":\"lazyTree\""));
    QVERIFY(!written.contains("mirrorWorkspaceId"));
}

void TestAppSettings::recentDocuments()
{
    auto s = open();
    s->addRecentDocument(std::nullopt, u"Untitled"_qs);
    QVERIFY(s->recentDocuments().isEmpty());
    for (int i = 0; i < 11; ++i)
        s->addRecentDocument(QStringLiteral("/notes/%1.md").arg(i), QStringLiteral("Note %1").arg(i));
    QCOMPARE(s->recentDocuments().size(), 10);
    QCOMPARE(s->recentDocuments().first().path, u"/notes/10.md"_qs);
    QCOMPARE(s->recentDocuments().last().path, u"/notes/1.md"_qs); // the oldest went

    const QUuid oldId = s->recentDocuments().at(4).id;
    const QString path = s->recentDocuments().at(4).path;
    s->addRecentDocument(path, u"Again"_qs);
    QCOMPARE(s->recentDocuments().size(), 10);
    QCOMPARE(s->recentDocuments().first().path, path);
    QVERIFY(s->recentDocuments().first().id != oldId);
    QCOMPARE(s->recentDocuments().first().title, u"Again"_qs);
    QCOMPARE(std::count_if(s->recentDocuments().begin(), s->recentDocuments().end(),
                           [&](const RecentDocument& d) { return d.path == path; }),
             1);

    auto reopened = open();
    QCOMPARE(reopened->recentDocuments(), s->recentDocuments());
}

void TestAppSettings::recentVaults()
{
    auto s = open();
    s->addRecentVault(u"/v/a"_qs, u"A"_qs, u"ws-1"_qs, VaultEnumerationMode::indexedVault);
    s->addRecentVault(u"/v/b"_qs, u"B"_qs, std::nullopt, VaultEnumerationMode::lazyTree);
    s->addRecentVault(u"/v/a"_qs, u"A2"_qs, std::nullopt, VaultEnumerationMode::lazyTree);
    QCOMPARE(s->recentVaults().size(), 2);
    QCOMPARE(s->recentVaults().first().displayName, u"A2"_qs);
    QCOMPARE(s->recentVaults().first().mirrorWorkspaceId, std::nullopt); // the old entry's values are not kept
    auto reopened = open();
    QCOMPARE(reopened->recentVaults(), s->recentVaults());
}

void TestAppSettings::recentEntriesFollowMoves_data()
{
    // The lists before are fixed: documents /v/Notes/A.md ("A"), /v/Notes/Sub/B.md ("B"),
    // /v/NotesX/C.md ("C"), /v/D.md ("D"); vaults /v/ ("v"), /v/Notes ("Notes"),
    // /v/Notes/Sub/ ("Sub"), /w ("w").
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("title"); // empty: none given
    QTest::addColumn<QStringList>("documents"); // path=title, in list order
    QTest::addColumn<QStringList>("vaults"); // path=name, in list order
    const QStringList vaultsBefore{u"/v/=v"_s, u"/v/Notes=Notes"_s, u"/v/Notes/Sub/=Sub"_s, u"/w=w"_s};
    QTest::newRow("note renamed")
        << u"/v/Notes/A.md"_s << u"/v/Notes/Renamed.md"_s << u"Renamed"_s
        << QStringList{u"/v/Notes/Renamed.md=Renamed"_s, u"/v/Notes/Sub/B.md=B"_s, u"/v/NotesX/C.md=C"_s,
                       u"/v/D.md=D"_s}
        << vaultsBefore;
    QTest::newRow("note in an Arabic folder")
        << u"/v/Notes/Sub/B.md"_s << u"/v/Notes/Sub/الرئيسية.md"_s << u"الرئيسية"_s
        << QStringList{u"/v/Notes/A.md=A"_s, u"/v/Notes/Sub/الرئيسية.md=الرئيسية"_s, u"/v/NotesX/C.md=C"_s,
                       u"/v/D.md=D"_s}
        << vaultsBefore;
    // The notes inside, deeper ones too, and the vaults at and inside the folder move
    // along; a sibling whose name begins the same stays.
    QTest::newRow("folder renamed")
        << u"/v/Notes"_s << u"/v/Papers"_s << QString()
        << QStringList{u"/v/Papers/A.md=A"_s, u"/v/Papers/Sub/B.md=B"_s, u"/v/NotesX/C.md=C"_s, u"/v/D.md=D"_s}
        << QStringList{u"/v/=v"_s, u"/v/Papers=Papers"_s, u"/v/Papers/Sub/=Sub"_s, u"/w=w"_s};
    QTest::newRow("vault folder renamed")
        << u"/v/Notes/Sub"_s << u"/v/Notes/Archive"_s << QString()
        << QStringList{u"/v/Notes/A.md=A"_s, u"/v/Notes/Archive/B.md=B"_s, u"/v/NotesX/C.md=C"_s, u"/v/D.md=D"_s}
        << QStringList{u"/v/=v"_s, u"/v/Notes=Notes"_s, u"/v/Notes/Archive/=Archive"_s, u"/w=w"_s};
    QTest::newRow("the whole vault moved")
        << u"/v"_s << u"/moved/v2"_s << QString()
        << QStringList{u"/moved/v2/Notes/A.md=A"_s, u"/moved/v2/Notes/Sub/B.md=B"_s, u"/moved/v2/NotesX/C.md=C"_s,
                       u"/moved/v2/D.md=D"_s}
        << QStringList{u"/moved/v2/=v2"_s, u"/moved/v2/Notes=Notes"_s, u"/moved/v2/Notes/Sub/=Sub"_s, u"/w=w"_s};
    QTest::newRow("something not listed")
        << u"/v/Other.md"_s << u"/v/Else.md"_s << u"Else"_s
        << QStringList{u"/v/Notes/A.md=A"_s, u"/v/Notes/Sub/B.md=B"_s, u"/v/NotesX/C.md=C"_s, u"/v/D.md=D"_s}
        << vaultsBefore;
    // Moved onto a file that is listed as well: listed once, where it stood first.
    QTest::newRow("onto a listed file")
        << u"/v/D.md"_s << u"/v/Notes/A.md"_s << u"A"_s
        << QStringList{u"/v/Notes/A.md=A"_s, u"/v/Notes/Sub/B.md=B"_s, u"/v/NotesX/C.md=C"_s} << vaultsBefore;
}

void TestAppSettings::recentEntriesFollowMoves()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, title);
    QFETCH(QStringList, documents);
    QFETCH(QStringList, vaults);
    auto s = open();
    s->setRecentDocuments({});
    s->setRecentVaults({});
    for (const char* path : {"/v/D.md", "/v/NotesX/C.md", "/v/Notes/Sub/B.md", "/v/Notes/A.md"})
        s->addRecentDocument(QString::fromUtf8(path), QFileInfo(QString::fromUtf8(path)).completeBaseName());
    const QList<std::pair<QString, QString>> vaultsAdded{
        {u"/w"_s, u"w"_s}, {u"/v/Notes/Sub/"_s, u"Sub"_s}, {u"/v/Notes"_s, u"Notes"_s}, {u"/v/"_s, u"v"_s}};
    for (const auto& [path, name] : vaultsAdded)
        s->addRecentVault(path, name, std::nullopt, VaultEnumerationMode::lazyTree);
    const QList<QUuid> ids = [&] {
        QList<QUuid> all;
        for (const RecentDocument& d : s->recentDocuments())
            all << d.id;
        return all;
    }();

    RecentPathMoves::follow(*s, from, to, title.isEmpty() ? std::nullopt : std::optional(title));
    QStringList shownDocuments;
    for (const RecentDocument& d : s->recentDocuments())
        shownDocuments << d.path + u'=' + d.title;
    QStringList shownVaults;
    for (const RecentVault& v : s->recentVaults())
        shownVaults << v.path + u'=' + v.displayName;
    QCOMPARE(shownDocuments, documents);
    QCOMPARE(shownVaults, vaults);
    // The entries are the same ones, in their places: only their paths changed.
    QCOMPARE(s->recentDocuments().first().id, ids.first());
    // Stored, as every change of the lists.
    auto reopened = open();
    QCOMPARE(reopened->recentDocuments(), s->recentDocuments());
    QCOMPARE(reopened->recentVaults(), s->recentVaults());
}

void TestAppSettings::recentEntriesFollowMovesThroughALink()
{
    // A vault opened through a link to its folder is listed by the link's path; a rename
    // names the folder's real path.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.filePath(u"real"_s);
    QVERIFY(QDir().mkpath(real + u"/Inner"_s));
    QVERIFY(QFile::link(real, dir.filePath(u"link"_s)));
    auto s = open();
    s->setRecentDocuments({});
    s->setRecentVaults({});
    s->addRecentDocument(dir.filePath(u"link/Inner/Note.md"_s), u"Note"_s);
    s->addRecentVault(dir.filePath(u"link/Inner"_s), u"Inner"_s, std::nullopt, VaultEnumerationMode::lazyTree);
    QVERIFY(QDir(real).rename(u"Inner"_s, u"Outer"_s));
    RecentPathMoves::follow(*s, real + u"/Inner"_s, real + u"/Outer"_s);
    QCOMPARE(s->recentDocuments().first().path, real + u"/Outer/Note.md"_s);
    QCOMPARE(s->recentVaults().first().path, real + u"/Outer"_s);
    QCOMPARE(s->recentVaults().first().displayName, u"Outer"_s);
}

void TestAppSettings::unreadableRecentListsAreKept()
{
    const QByteArray noFavourite =
        R"([{"id":"0B6A4B8E-3F7A-4C59-9E1A-2B7C5D9E1F30","path":"/a.md","title":"A","lastOpened":1}])";
    const QByteArray badMode =
        R"([{"id":"0B6A4B8E-3F7A-4C59-9E1A-2B7C5D9E1F30","path":"/v","displayName":"V","lastOpened":2,"enumerationMode":"tree"}])";
    m_store->setData(AppSettings::recentDocumentsKey, noFavourite);
    m_store->setData(AppSettings::recentVaultsKey, badMode);
    auto s = open();
    QVERIFY(s->recentDocuments().isEmpty());
    QVERIFY(s->recentVaults().isEmpty());
    QCOMPARE(m_store->data(AppSettings::unreadableBackupKey(AppSettings::recentDocumentsKey)),
             std::optional(noFavourite));
    QCOMPARE(m_store->data(AppSettings::unreadableBackupKey(AppSettings::recentVaultsKey)), std::optional(badMode));
}

void TestAppSettings::resolvedThemeColors_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<bool>("systemDark");
    QTest::addColumn<bool>("expectDark");
    QTest::newRow("automatic, system dark") << u"neutral"_qs << u"Automatic"_qs << true << true << true;
    QTest::newRow("automatic, system light") << u"neutral"_qs << u"Automatic"_qs << true << false << false;
    QTest::newRow("not following") << u"neutral"_qs << u"Dark"_qs << false << true << false;
    QTest::newRow("dark") << u"book"_qs << u"Dark"_qs << true << false << true;
    QTest::newRow("light while system dark") << u"book"_qs << u"Light"_qs << true << true << false;
    QTest::newRow("dark without dark palette") << u"coder"_qs << u"Dark"_qs << true << true << false;
}

void TestAppSettings::resolvedThemeColors()
{
    QFETCH(QString, theme);
    QFETCH(QString, scheme);
    QFETCH(bool, follow);
    QFETCH(bool, systemDark);
    QFETCH(bool, expectDark);
    SystemAppearance::shared().overrideForTesting(systemDark);
    auto s = open();
    s->setCurrentTemplate(EditorTemplate::byId(theme));
    s->setColorScheme(*fromRawValue<ColorScheme>(scheme));
    s->setTemplatesFollowSystemAppearance(follow);
    const EditorTemplate& t = EditorTemplate::byId(theme);
    QCOMPARE(s->resolvedThemeColors(), expectDark ? *t.darkColors : t.colors);
    SystemAppearance::shared().overrideForTesting(false);
}

void TestAppSettings::applyTemplateAndReset()
{
    auto s = open();
    int styled = 0;
    s->setWindowStylingHook([&styled] { ++styled; });
    s->setFontSize(20);
    s->applyTemplate(EditorTemplate::book());
    QCOMPARE(s->currentTemplate().id, u"book"_qs);
    QCOMPARE(s->lineSpacing(), 1.8);
    QCOMPARE(s->fontSize(), 20.0);
    QVERIFY(styled >= 1);
    // A light background gives the light palette, a dark one the dark palette.
    QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() > 128);
    s->applyTemplate(EditorTemplate::coder());
    QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() < 128);

    s->addRecentDocument(u"/x.md"_qs, u"X"_qs);
    s->setVaultScanSkipFolders({u"only"_qs});
    s->setSplitViewRatio(0.3);
    s->resetToDefaults();
    QCOMPARE(s->fontSize(), 14.0);
    QCOMPARE(s->lineSpacing(), 1.6);
    QCOMPARE(s->recentDocuments().size(), 1);
    QCOMPARE(s->vaultScanSkipFolders(), QStringList{u"only"_qs});
    QCOMPARE(s->splitViewRatio(), 0.3);
}

void TestAppSettings::opacityIsBoundedWhenApplied()
{
    QWindow window;
    window.show();
    auto s = open();
    s->setWindowOpacity(0.3);
    QCOMPARE(s->windowOpacity(), 0.3);
    QCOMPARE(window.opacity(), 0.6);
    s->setWindowOpacity(1.4);
    QCOMPARE(window.opacity(), 1.0);
    s->setWindowOpacity(0.75);
    QCOMPARE(window.opacity(), 0.75);
}

void TestAppSettings::canUseAutocomplete()
{
    auto s = open();
    s->setEnableAutocomplete(true);
    // No platform client has answered yet: counted as disconnected.
    AppSettings::setPlatformServingProbe({});
    QVERIFY(!s->canUseAutocomplete());
    bool serving = true;
    AppSettings::setPlatformServingProbe([&serving] { return serving; });
    QVERIFY(s->canUseAutocomplete());
    serving = false;
    QVERIFY(!s->canUseAutocomplete());
    serving = true;
    s->setEnableAutocomplete(false);
    QVERIFY(!s->canUseAutocomplete());
    AppSettings::setPlatformServingProbe({});
}

void TestAppSettings::defaultAppSwitchCanBeTurnedOff()
{
    // Another editor handles Markdown; Quillmere was made the handler outside the app.
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    QFile list(config + u"/mimeapps.list"_qs);
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write("[Default Applications]\ntext/markdown=quillmere.desktop;\n");
    list.close();
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    QVERIFY(QDir().mkpath(data + u"/applications"_qs));
    QFile desktopFile(data + u"/applications/quillmere.desktop"_qs);
    QVERIFY(desktopFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    desktopFile.write("[Desktop Entry]\nType=Application\nName=Quillmere\nExec="
                      + DefaultAppRegistration::desktopExecValue(QCoreApplication::applicationFilePath()).toUtf8()
                      + "\nMimeType=text/markdown;text/plain;\n");
    desktopFile.close();
    KeyValueStore::shared().setString(u"QuillmerePreviousDefaultApp_md"_qs, u"othereditor.desktop"_qs);

    {
        auto s = open();
        QTRY_VERIFY(s->isDefaultAppForMarkdown()); // the start-up check turns the wish on
        s->setIsDefaultAppForMarkdown(false);
        QVERIFY(!DefaultAppRegistration::isRegistered(u"md"_qs));
    }
    auto restarted = open();
    QCoreApplication::processEvents();
    QVERIFY(!restarted->isDefaultAppForMarkdown());
    QVERIFY(!DefaultAppRegistration::isRegistered(u"md"_qs));
}

QUILLMERE_TEST_MAIN(TestAppSettings)
} // namespace tst_appsettings
#include "tst_appsettings.moc"
