/*
 * Runs Qt Test cases that change a settings object and then look at the effect outside it: the
 * application palette, the opacity of a real window, a serving probe, and the desktop files that
 * name the Markdown handler. Each test gets its settings from the fixture's open(). The appearance
 * override and the probe are shared by the whole process, so the tests that set them put them back
 * as their last step.
 */
#include "appsettingsfixture.h"
#include "testregistry.h"

namespace tst_appsettingsapplied {

using namespace appsettingsfixture;

// Settings as the program applies them: the theme's colours, a template applied and
// reset, the window's opacity, autocompletion, and the default-app switch.
class TestAppSettingsApplied : public AppSettingsTest {
    Q_OBJECT
private slots:
    // Qt Test looks these three up by name: initTestCase runs once before the first test, init and
    // cleanup around every test row. They only pass the call on to the fixture's versions, which
    // they hide.
    void initTestCase() { AppSettingsTest::initTestCase(); }
    void init() { AppSettingsTest::init(); }
    void cleanup() { AppSettingsTest::cleanup(); }

    void resolvedThemeColors_data();
    void resolvedThemeColors();
    void applyTemplateAndReset();
    void opacityIsBoundedWhenApplied();
    void canUseAutocomplete();
    void defaultAppSwitchCanBeTurnedOff();
};

void TestAppSettingsApplied::resolvedThemeColors_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<bool>("systemDark");
    QTest::addColumn<bool>("expectDark");
    QTest::newRow("automatic, system dark") << u"neutral"_qs << u"Automatic"_qs << true << true << true;
    QTest::newRow("automatic, system light") << u"neutral"_qs << u"Automatic"_qs << true << false << false;
    // With following off the light colours are expected, although both the scheme and the system
    // say dark.
    QTest::newRow("not following") << u"neutral"_qs << u"Dark"_qs << false << true << false;
    QTest::newRow("dark") << u"book"_qs << u"Dark"_qs << true << false << true;
    QTest::newRow("light while system dark") << u"book"_qs << u"Light"_qs << true << true << false;
    // Dark is asked for twice here, yet the row expects the plain colours, because this theme has
    // no second palette to switch to.
    QTest::newRow("dark without dark palette") << u"coder"_qs << u"Dark"_qs << true << true << false;
}

void TestAppSettingsApplied::resolvedThemeColors()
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
    // darkColors is dereferenced only when expectDark is true, so a new row may expect dark only
    // for a theme that has a dark palette.
    QCOMPARE(s->resolvedThemeColors(), expectDark ? *t.darkColors : t.colors);
    SystemAppearance::shared().overrideForTesting(false);
}

void TestAppSettingsApplied::applyTemplateAndReset()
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

    // The recent document, the skip folders and the split ratio must survive the reset below,
    // which takes font size and line spacing back to 14 and 1.6.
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

// A low value is stored as given; only what is put on the window is held between 0.6 and 1.0. So
// 0.3 stays 0.3 in the settings but shows as 0.6, 1.4 shows as 1.0, and 0.75 passes unchanged.
void TestAppSettingsApplied::opacityIsBoundedWhenApplied()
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

void TestAppSettingsApplied::canUseAutocomplete()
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
    // The probe holds a reference to serving, so it must be gone before that variable goes out of
    // scope.
    AppSettings::setPlatformServingProbe({});
}

void TestAppSettingsApplied::defaultAppSwitchCanBeTurnedOff()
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
        // The inner block destroys this settings object before the next one is opened, which
        // stands for quitting and starting again.
        auto s = open();
        QTRY_VERIFY(s->isDefaultAppForMarkdown()); // the start-up check turns the wish on
        s->setIsDefaultAppForMarkdown(false);
        QVERIFY(!DefaultAppRegistration::isRegistered(u"md"_qs));
    }
    auto restarted = open();
    // Lets work queued by the second start run first; otherwise a check that turns the switch back
    // on could come after the assertions and go unseen.
    QCoreApplication::processEvents();
    QVERIFY(!restarted->isDefaultAppForMarkdown());
    QVERIFY(!DefaultAppRegistration::isRegistered(u"md"_qs));
}

QUILLMERE_TEST_MAIN(TestAppSettingsApplied)
} // namespace tst_appsettingsapplied
#include "tst_appsettingsapplied.moc"
