/*
 * Checks the settings record from both sides: most tests put raw JSON bytes into a key-value
 * store, open a settings object on it, then compare the getters and the bytes the store holds
 * afterwards. The record must be seeded before the settings are opened. Helpers edit a record as
 * plain text and reach numeric settings by name, so one test body can serve a whole table of rows.
 * Tests share the fixture's store and folder, while the FIFO and blocked-path tests build their
 * own store on a path in that folder.
 */
#include "appsettingsfixture.h"
#include "testregistry.h"

namespace tst_appsettingsrecord {

using namespace appsettingsfixture;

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

// The record must be a non-empty JSON object without trailing whitespace, and the entry must be a
// complete "name":value text. The record is taken by value, so the shared constants stay
// unchanged.
QByteArray withKey(QByteArray record, const QByteArray& entry)
{
    // Drops the closing brace so the entry lands inside the object: {"a":1} with "b":2 becomes
    // {"a":1,"b":2}.
    record.chop(1);
    return record + "," + entry + "}";
}

// The record with the entry's key set to the entry's value: replaced where the record
// has the key, else added.
QByteArray withEntry(const QByteArray& record, const QByteArray& entry)
{
    // The key text keeps both quotes and the colon, for example "fontSize": with its quotes, so a
    // longer name that contains this one does not match. An entry value may hold further colons,
    // because the cut is at the first.
    const QByteArray key = entry.left(entry.indexOf(':') + 1);
    // This is a text search that takes the first match at any depth, so it suits a flat record
    // such as requiredOnly.
    const qsizetype at = record.indexOf(key);
    if (at < 0)
        return withKey(record, entry);
    // The old value ends at the first comma or closing brace, so it must be a number, a boolean,
    // null or a text without those characters. A list or object already in the record would be cut
    // short. The new value has no such limit, since the entry is inserted whole.
    qsizetype end = at + key.size();
    while (end < record.size() && record.at(end) != ',' && record.at(end) != '}')
        ++end;
    // For "fontSize":1e300 the span from the opening quote up to the comma after 16 is 13 bytes,
    // and the entry takes its place. The comma stays, so the next key still follows correctly.
    QByteArray out = record;
    return out.replace(at, end - at, entry);
}

// A numeric setting read by its name.
QVariant numericSetting(const AppSettings& s, const QString& setting)
{
    // Each getter is returned as a double inside the variant, the type the tables use for numeric
    // expectations, so the comparison is between like types.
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
    // The cap is read as an integer and converted. The values used here, up to 10000000, are exact
    // in a double.
    if (setting == u"vaultScanFileCap")
        return double(s.vaultScanFileCap());
    // A name that is not numeric gives an invalid variant. The load test relies on this and fills
    // in the four other settings itself.
    return QVariant();
}

// A numeric setting assigned by its name.
void setNumericSetting(AppSettings& s, const QString& setting, double value)
{
    // An unknown name assigns nothing. A value for the file cap must be finite and fit a 64-bit
    // integer, because converting NaN or infinity to an integer is undefined in C++; the largest
    // row, 1e15, fits.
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

// The settings' stored record: what a first run, a change and a restart write, the
// values bounded and mapped as they are read and assigned, records that cannot be read
// or written, and the keys of earlier versions.
class TestAppSettingsRecord : public AppSettingsTest {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the tests, and init and cleanup around each test function and
    // each data row. The class qualifier is needed: without it the call would find this same slot
    // and recurse without end.
    void initTestCase() { AppSettingsTest::initTestCase(); }
    void init() { AppSettingsTest::init(); }
    void cleanup() { AppSettingsTest::cleanup(); }

    void firstRunKeepsInitialValuesAndWritesNothing();
    void oneChangeWritesTheWholeRecordInOrder();
    void recordedRecordSurvivesARestartByteForByte();
    void requiredKeysOnly();
    // Qt Test pairs a slot ending in _data with the slot of the same name: the first fills the
    // table, the second runs once per row. Renaming one without the other breaks the pair.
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
};

// A FIFO where the settings file belongs: the settings start with their initial values
// (in a child process whose time is bounded, so that waiting for a writer that never
// comes cannot hang the run), and a change is kept for the session.
void TestAppSettingsRecord::fifoAtTheSettingsPathStartsWithDefaults()
{
    const QString file = m_dir->filePath(u"fifo.conf"_qs);
    // mkfifo returns 0 on success and fails if the path already exists, so a leftover entry would
    // stop the test here.
    QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    // The store and the settings are both created inside the callback, so whatever touches the
    // FIFO runs in the child.
    const BoundedChild::Outcome outcome = BoundedChild::run(256 * 1024 * 1024, 10, [&file] {
        KeyValueStore store(file);
        AppSettings settings(store);
        // Results are gathered in booleans because the Qt Test check macros leave the function
        // with a plain return on failure, which does not fit a callback that returns bool.
        const bool defaults = settings.fontSize() == 14.0 && settings.vaultScanFileCap() == 20000
            && settings.currentTemplate().id == u"coder" && settings.recentDocuments().isEmpty();
        // The value is read back from the same object, so this shows that the change holds in
        // memory and says nothing about the file.
        settings.setFontSize(16);
        const bool changed = settings.fontSize() == 16.0;
        if (!defaults || !changed)
            std::fprintf(stderr, "defaults %d, changed %d\n", defaults, changed);
        return defaults && changed;
    });
    QVERIFY2(outcome.passed, qPrintable(outcome.description));
}

void TestAppSettingsRecord::firstRunKeepsInitialValuesAndWritesNothing()
{
    auto s = open();
    QCOMPARE(s->currentTemplate().id, u"coder"_qs);
    QCOMPARE(s->fontSize(), 14.0);
    QCOMPARE(s->lineSpacing(), 1.6);
    QCOMPARE(s->windowOpacity(), 1.0);
    QCOMPARE(s->splitViewRatio(), 0.5);
    QCOMPARE(s->vaultScanFileCap(), qint64(20000));
    // The extra parentheses keep the commas of the list from being taken as separators between
    // macro arguments.
    QCOMPARE(s->vaultScanSkipFolders(),
             (QStringList{".git", "node_modules", ".build", "target", "DerivedData", ".next", "dist", ".venv", "Pods",
                          "vendor"}));
    QCOMPARE(s->dropFileMode(), DropFileMode::open);
    QCOMPARE(s->autocompleteDebounceSeconds(), 2.0);
    QCOMPARE(s->vaultDefaultMode(), VaultEnumerationMode::lazyTree);
    // Events already queued are delivered before the store is examined, so a write caused by one
    // of them would be caught by the two checks below.
    QCoreApplication::processEvents(); // the start-up registration check
    QVERIFY(!m_store->contains(AppSettings::settingsKey));
    QVERIFY(!m_store->contains(AppSettings::recentDocumentsKey));
}

void TestAppSettingsRecord::oneChangeWritesTheWholeRecordInOrder()
{
    auto s = open();
    // Both spies are attached before the first assignment, so two assignments must give exactly
    // two signals of each kind.
    QSignalSpy will(s.get(), &AppSettings::objectWillChange);
    QSignalSpy changed(s.get(), &AppSettings::changed);
    s->setFontSize(15);
    s->setFontSize(15); // observers hear an unchanged value too
    QCOMPARE(will.size(), 2);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.first().first().toString(), u"fontSize"_qs);

    // The text fixes the key order and the number form: whole values are written without a
    // fraction, so 15.0 appears as 15 and 2.0 as 2. The unset folder bookmark has no key. The two
    // nested defaults are taken from their own conversion, so a change to those defaults does not
    // need a change here, but a new top-level key does.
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
    // A missing record becomes an empty array, which makes the comparison fail instead of reading
    // an empty optional.
    QCOMPARE(m_store->data(AppSettings::settingsKey).value_or(QByteArray()), expected);
}

void TestAppSettingsRecord::recordedRecordSurvivesARestartByteForByte()
{
    // The seeded values mostly differ from the initial ones, such as 17.5 against 14 for the font
    // size, so a record that was ignored would be noticed.
    m_store->setData(AppSettings::settingsKey, recorded);
    {
        auto s = open();
        QCOMPARE(s->currentTemplate().id, u"diary"_qs);
        QCOMPARE(s->fontSize(), 17.5);
        QCOMPARE(s->colorScheme(), ColorScheme::dark);
        QCOMPARE(s->updateConfig().channel, UpdateChannel::beta);
        QCOMPARE(s->templateDefaults().author, u"Ada"_qs);
        QCOMPARE(s->repositorySettings().workspaces.size(), 1);
        // The record holds the bookmark in an encoded text form, and the getter gives the plain
        // bytes.
        QCOMPARE(s->defaultWorkspaceFolderBookmark(), std::optional<QByteArray>("/home/ada/Notes"));
        QCOMPARE(s->dropFileMode(), DropFileMode::insertContent);
        QCOMPARE(s->vaultDefaultMode(), VaultEnumerationMode::indexedVault);
        // Opening must leave a record that is already in the written form unchanged, even before a
        // save is asked for.
        QCOMPARE(m_store->data(AppSettings::settingsKey).value_or(QByteArray()), recorded);
        s->saveSettings();
        QCOMPARE(m_store->data(AppSettings::settingsKey).value_or(QByteArray()), recorded);
    }
    // The first object has gone out of scope, so this one starts from what the first left in the
    // store. A loss that shows only on a second pass would appear here.
    auto again = open();
    again->saveSettings();
    QCOMPARE(m_store->data(AppSettings::settingsKey).value_or(QByteArray()), recorded);
}

void TestAppSettingsRecord::requiredKeysOnly()
{
    // Keys the record lacks take their initial values, while 16 and "book" differ from the initial
    // 14 and "coder" and so prove that the record was read.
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
    // Once saved, the short record gains the optional keys too. The search includes quotes and
    // colon so that a name inside some value does not count, and a failure prints the missing key.
    for (const char* key :
         {"windowOpacity", "updateConfig", "editorPadding", "templateDefaults", "repositorySettings", "splitViewRatio",
          "dropFileMode", "vaultScanSkipFolders", "hasSuppressedVaultModeDowngradeWarning"})
        QVERIFY2(written.contains(QByteArray("\"") + key + "\":"), key);
    // An optional value that was never set is left out altogether.
    QVERIFY(!written.contains("defaultWorkspaceFolderBookmark"));
}

void TestAppSettingsRecord::loadedValuesAreBoundedAndMapped_data()
{
    // The entry is spliced into requiredOnly, the setting name chooses what to read back, and the
    // expected value is a variant so that numbers, texts and lists fit one column.
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QVariant>("value");
    // The ratio is kept between 0.2 and 0.8: 0.05 rises to the lower bound, and 0.95 in the next
    // row falls to the upper.
    QTest::newRow("ratio below") << QByteArray(R"("splitViewRatio":0.05)") << u"splitViewRatio"_qs << QVariant(0.2);
    QTest::newRow("ratio above") << QByteArray(R"("splitViewRatio":0.95)") << u"splitViewRatio"_qs << QVariant(0.8);
    QTest::newRow("debounce below") << QByteArray(R"("autocompleteDebounceSeconds":0.1)")
                                    << u"autocompleteDebounceSeconds"_qs << QVariant(0.5);
    QTest::newRow("debounce above") << QByteArray(R"("autocompleteDebounceSeconds":12)")
                                    << u"autocompleteDebounceSeconds"_qs << QVariant(5.0);
    // An opacity of 0.3 lies between 0 and 1 and is loaded as it stands.
    QTest::newRow("opacity unbounded") << QByteArray(R"("windowOpacity":0.3)") << u"windowOpacity"_qs << QVariant(0.3);
    // A null for an optional key acts like a missing key and gives the initial 1.0, and the rest
    // of the record still loads.
    QTest::newRow("opacity null") << QByteArray(R"("windowOpacity":null)") << u"windowOpacity"_qs << QVariant(1.0);
    // The stored word "split" is accepted on reading and becomes openInNewTab; "path" in the next
    // row becomes insertContent.
    QTest::newRow("drop split") << QByteArray(R"("dropFileMode":"split")") << u"dropFileMode"_qs
                                << QVariant(u"openInNewTab"_qs);
    QTest::newRow("drop path") << QByteArray(R"("dropFileMode":"path")") << u"dropFileMode"_qs
                               << QVariant(u"insertContent"_qs);
    QTest::newRow("drop unknown") << QByteArray(R"("dropFileMode":"Open")") << u"dropFileMode"_qs
                                  << QVariant(u"open"_qs);
    // The spelling must match exactly. A match that ignored case would give indexedVault, so
    // lazyTree shows the fall back to the initial mode.
    QTest::newRow("mode case") << QByteArray(R"("vaultDefaultMode":"IndexedVault")") << u"vaultDefaultMode"_qs
                               << QVariant(u"lazyTree"_qs);
    // An empty list is a choice of its own and must not be replaced by the ten initial folder
    // names.
    QTest::newRow("empty skip list") << QByteArray(R"("vaultScanSkipFolders":[])") << u"vaultScanSkipFolders"_qs
                                     << QVariant(QStringList());
    // An unknown key must not make the record unreadable: the template is still "book", not the
    // initial "coder".
    QTest::newRow("unknown theme") << QByteArray(R"("unknownKey":[1,2])") << u"templateId"_qs << QVariant(u"book"_qs);
    // Values no editor could show: bounded like every assignment.
    QTest::newRow("font size huge") << QByteArray(R"("fontSize":1e300)") << u"fontSize"_qs << QVariant(72.0);
    QTest::newRow("font size negative") << QByteArray(R"("fontSize":-50)") << u"fontSize"_qs << QVariant(6.0);
    // This key is already in requiredOnly, so its 1.8 is replaced by 0 and the load raises it to
    // 1.0.
    QTest::newRow("line spacing zero") << QByteArray(R"("lineSpacing":0)") << u"lineSpacing"_qs << QVariant(1.0);
    QTest::newRow("padding negative") << QByteArray(R"("editorPadding":-3)") << u"editorPadding"_qs << QVariant(0.0);
    QTest::newRow("sidebar too narrow") << QByteArray(R"("vaultSidebarWidth":10)") << u"vaultSidebarWidth"_qs
                                        << QVariant(200.0);
    QTest::newRow("inspector too wide") << QByteArray(R"("inspectorSidebarWidth":99999)") << u"inspectorSidebarWidth"_qs
                                        << QVariant(520.0);
    // The file cap has a lower bound of 1, so a negative number does not stand for "no limit".
    QTest::newRow("scan cap negative") << QByteArray(R"("vaultScanFileCap":-1)") << u"vaultScanFileCap"_qs
                                       << QVariant(1.0);
    QTest::newRow("opacity above one") << QByteArray(R"("windowOpacity":5)") << u"windowOpacity"_qs << QVariant(1.0);
}

void TestAppSettingsRecord::loadedValuesAreBoundedAndMapped()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, setting);
    QFETCH(QVariant, value);
    // The record is stored before the settings are opened, so the bounds are applied on the
    // reading path and no setter is involved.
    m_store->setData(AppSettings::settingsKey, withEntry(requiredOnly, entry));
    auto s = open();
    // For the four settings below this yields an invalid variant, which the chain then overwrites.
    // A new non-numeric row needs its own branch there.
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
    // No save is called in this test, so the mapped word must reach the store through opening
    // alone: a stored "split" has to read "openInNewTab" afterwards.
    if (setting == u"dropFileMode")
        QVERIFY(written.contains("\"dropFileMode\":\"" + value.toString().toUtf8() + "\""));
}

void TestAppSettingsRecord::assignedValuesStayInRange_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("kept");
    // NaN compares false with every bound, so it has no nearest limit. The rows expect the initial
    // value for it, such as 14 for the font size, while an infinity goes to the bound on its side,
    // such as 72 or 200.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("font size huge") << u"fontSize"_qs << 1e300 << 72.0;
    QTest::newRow("font size negative") << u"fontSize"_qs << -50.0 << 6.0;
    QTest::newRow("font size NaN") << u"fontSize"_qs << nan << 14.0;
    QTest::newRow("font size infinite") << u"fontSize"_qs << infinity << 72.0;
    // A size of 30 lies within 6 to 72 and must pass unchanged, which guards against an upper
    // bound set too low.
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
    // The value is far below the 64-bit limit, so it arrives at the setter intact and is the
    // setter's to reduce to ten million.
    QTest::newRow("scan cap huge") << u"vaultScanFileCap"_qs << 1e15 << 10000000.0;
}

void TestAppSettingsRecord::assignedValuesStayInRange()
{
    QFETCH(QString, setting);
    QFETCH(double, value);
    QFETCH(double, kept);
    {
        // The scope ends the first settings object before the second is opened, so the second
        // check reads what was stored and not what the first held in memory.
        auto s = open();
        setNumericSetting(*s, setting, value);
        QCOMPARE(numericSetting(*s, setting), QVariant(kept));
    }
    // Stored as kept, so nothing out of range is ever written.
    auto reopened = open();
    QCOMPARE(numericSetting(*reopened, setting), QVariant(kept));
}

void TestAppSettingsRecord::unwritableSettingsFileIsReported()
{
    // A folder where the settings file belongs.
    const QString path = m_dir->filePath(u"blocked/defaults.conf"_qs);
    // The last path component, defaults.conf, is itself created as a folder. Writing then fails
    // whatever the user's rights, which a read-only file would not ensure for root.
    QVERIFY(QDir().mkpath(path));
    KeyValueStore blocked(path);
    // Declared after the store it uses, so it is destroyed before it.
    AppSettings s(blocked);
    QSignalSpy failed(&s, &AppSettings::writeFailed);

    const QRegularExpression warning(u"Could not write .*defaults\\.conf.*not a regular file"_qs);
    // Each call accounts for one message, and an expected message that never comes fails the test.
    // One failed change logs the warning twice, hence two calls before each change.
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::ignoreMessage(QtWarningMsg, warning);
    s.setFontSize(16);
    QCOMPARE(failed.size(), 1);
    // The signal carries the key that could not be written. takeFirst also empties the spy, so the
    // next count starts from zero.
    QCOMPARE(failed.takeFirst().first().toString(), AppSettings::settingsKey);

    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::ignoreMessage(QtWarningMsg, warning);
    // The recent documents are stored under a key of their own, so the failure must name that key
    // and not the settings key.
    s.addRecentDocument(u"/notes/a.md"_qs, u"A"_qs);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.takeFirst().first().toString(), AppSettings::recentDocumentsKey);

    // Once the folder is gone, the next change is stored and nothing more is reported.
    QVERIFY(QDir(path).removeRecursively());
    s.setFontSize(17);
    QVERIFY(failed.isEmpty());
    // A fresh store on the same path reads the file itself. The comma after 17 rules out a longer
    // number such as 17.5 or 170.
    KeyValueStore reopened(path);
    QVERIFY(reopened.data(AppSettings::settingsKey).value_or(QByteArray()).contains("\"fontSize\":17,"));
}

void TestAppSettingsRecord::unreadableRecordIsKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Each row differs from the readable requiredOnly record in one respect, so a failure points
    // at that respect. A number given as text is not converted.
    QByteArray textFontSize = requiredOnly;
    textFontSize.replace("\"fontSize\":16", "\"fontSize\":\"16\"");
    // colorScheme is one of the required keys, so leaving it out makes the record unreadable,
    // unlike a missing optional key.
    QByteArray noScheme = requiredOnly;
    noScheme.replace("\"colorScheme\":\"Light\",", "");
    QTest::newRow("font size as text") << textFontSize;
    QTest::newRow("no colour scheme") << noScheme;
    // The workspace lacks its id among other keys. One bad item deep inside an optional part makes
    // the whole record unreadable, and the part is not dropped on its own.
    QTest::newRow("broken workspace") << withKey(
        requiredOnly,
        R"("repositorySettings":{"preferredMode":"Tessaramind","defaultExternalCloneRoot":"/r","providerConfigurations":[],)"
        R"("workspaces":[{"provider":"github","name":"x"}]})");
    QTest::newRow("not json") << QByteArray("{\"templateId\":");
}

void TestAppSettingsRecord::unreadableRecordIsKept()
{
    QFETCH(QByteArray, bytes);
    m_store->setData(AppSettings::settingsKey, bytes);
    auto s = open();
    // Nothing is taken over in part: three of the four rows carry a readable "book", yet the
    // initial "coder" must be in force.
    QCOMPARE(s->currentTemplate().id, u"coder"_qs);
    QCOMPARE(s->fontSize(), 14.0);
    // The backup must equal the original bytes exactly, and it exists before any save can replace
    // the record.
    QCOMPARE(m_store->data(AppSettings::unreadableBackupKey(AppSettings::settingsKey)), std::optional(bytes));
    s->setWordWrap(false); // the next save replaces the record, the backup stays
    QCOMPARE(m_store->data(AppSettings::unreadableBackupKey(AppSettings::settingsKey)), std::optional(bytes));
    QVERIFY(m_store->data(AppSettings::settingsKey) != std::optional(bytes));
}

void TestAppSettingsRecord::nonFiniteValueStoresNothing()
{
    auto s = open();
    // Stores a good record first, so that the comparison at the end has real content to protect.
    s->setFontSize(18);
    const auto before = m_store->data(AppSettings::settingsKey);
    // The numeric settings never hold one (they are bounded); a nested record can.
    RepositorySettings repositories = RepositorySettings::defaultSettings();
    ExternalRepositoryWorkspace workspace;
    workspace.id = QUuid::createUuid();
    // JSON has no form for NaN, so a record holding this timestamp cannot be written.
    workspace.lastStatusCheck = Timestamp::fromSecondsSinceReference(std::numeric_limits<double>::quiet_NaN());
    repositories.workspaces.append(workspace);
    s->setRepositorySettings(repositories);
    // The save reports the failure by its result, and the earlier record with font size 18 must
    // remain whole, neither emptied nor partly replaced.
    QVERIFY(!s->saveSettings());
    QCOMPARE(m_store->data(AppSettings::settingsKey), before);
}

void TestAppSettingsRecord::legacyKeysMigrateOnlyWhenCurrentIsEmpty()
{
    const QByteArray documents =
        R"([{"id":"0B6A4B8E-3F7A-4C59-9E1A-2B7C5D9E1F30","path":"/a.md","title":"A","lastOpened":1,"isFavorite":true}])";
    // Only the older keys are filled, so everything the settings show in the first block must have
    // come from them.
    m_store->setData(AppSettings::legacySettingsKey, requiredOnly);
    m_store->setData(AppSettings::legacyRecentDocumentsKey, documents);
    {
        auto s = open();
        QCOMPARE(s->currentTemplate().id, u"book"_qs);
        QCOMPARE(s->recentDocuments().size(), 1);
        QVERIFY(s->recentDocuments().first().isFavorite);
    }
    QVERIFY(m_store->contains(AppSettings::settingsKey));
    // The bytes must match the older list exactly.
    QCOMPARE(m_store->data(AppSettings::recentDocumentsKey), std::optional(documents));
    QVERIFY(!m_store->contains(AppSettings::recentVaultsKey)); // no legacy vault list to copy
    QVERIFY(m_store->contains(AppSettings::legacySettingsKey)); // left in place

    // Once the current key holds data, a changed legacy record is never read again.
    QByteArray otherLegacy = requiredOnly;
    // The older record now disagrees with the current one, so the template tells which was read:
    // "terminal" would mean the older key, "book" the current one.
    otherLegacy.replace("\"book\"", "\"terminal\"");
    m_store->setData(AppSettings::legacySettingsKey, otherLegacy);
    auto s = open();
    QCOMPARE(s->currentTemplate().id, u"book"_qs);
}

void TestAppSettingsRecord::listsLoadFromLegacyKeysWithoutCopying()
{
    const QByteArray vaults =
        R"([{"id":"0B6A4B8E-3F7A-4C59-9E1A-2B7C5D9E1F30","path":"/v","displayName":"V","lastOpened":2}])";
    // The current settings key holds data here, unlike in the migration test, and only the vault
    // list comes from its older key.
    m_store->setData(AppSettings::settingsKey, requiredOnly);
    m_store->setData(AppSettings::legacyRecentVaultsKey, vaults);
    auto s = open();
    QCOMPARE(s->recentVaults().size(), 1);
    // The stored vault has no mode, so it takes lazyTree.
    QCOMPARE(s->recentVaults().first().enumerationMode, VaultEnumerationMode::lazyTree);
    // Written back under the current key by the list's own save, without "mirrorWorkspaceId".
    const QByteArray written = m_store->data(AppSettings::recentVaultsKey).value_or(QByteArray());
    // The seeded list has no "enumerationMode", so finding it here shows that the list was written
    // anew and not copied byte for byte.
    QVERIFY(written.contains("\"enumerationMode\":\"lazyTree\""));
    QVERIFY(!written.contains("mirrorWorkspaceId"));
}

// The class with Q_OBJECT is declared in a .cpp file, so the generated .moc file must be included
// after it for its slots to be known. That include stands outside the namespace because the
// generated code names the namespace itself.
QUILLMERE_TEST_MAIN(TestAppSettingsRecord)
} // namespace tst_appsettingsrecord
#include "tst_appsettingsrecord.moc"
