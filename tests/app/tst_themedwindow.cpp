/*
 * Checks that an app window takes its colours and opacity from the settings record in the
 * key-value store, and that later changes reach a window already open. Qt Test runs the slots in
 * declaration order after initTestCase, which seeds the store. Both tests go through the shared
 * AppSettings, so the one that changes it comes last, leaving the seeded values intact for the
 * first.
 */
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include "app/quillmereapp.h"
#include "foundation/hexcolor.h"
#include "foundation/keyvaluestore.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/appheader.h"
#include "window/contentview.h"
#include "window/mainwindow.h"

namespace tst_themedwindow {

// The first window takes its look from the stored settings, not from the defaults.
class TestThemedWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void firstWindowFollowsStoredSettings();
    void changingTheThemeRestylesOpenWindows();
};

void TestThemedWindow::initTestCase()
{
    TestEnvironment::isolateSystemDirs();
    const QByteArray record =
        R"({"templateId":"book","fontSize":16,"lineSpacing":1.8,"showLineNumbers":false,"wordWrap":true,)"
        R"("autoSave":true,"spellCheck":false,"enableAutocomplete":false,"windowOpacity":0.7,"colorScheme":"Dark",)"
        R"("templatesFollowSystemAppearance":true})";
    QVERIFY(KeyValueStore::shared().setData(u"QuillmereSettings"_qs, record));
}

void TestThemedWindow::firstWindowFollowsStoredSettings()
{
    QuillmereApp app;
    app.launch();
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // The record pairs the book template with colorScheme Dark, so the expected colours are that
    // template's dark set, not its light one.
    const TemplateColors dark = *EditorTemplate::book().darkColors;
    QCOMPARE(AppSettings::shared().resolvedThemeColors(), dark);
    QCOMPARE(window->contentView()->palette().color(QPalette::Window), colorFromHex(dark.background));
    QCOMPARE(window->contentView()->header()->titleLabel()->palette().color(QPalette::WindowText),
             colorFromHex(dark.text));
    // A dark background gives the dark application palette.
    QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 128);
    // In such steps 0.7 falls between two values, as 0.7 * 255 = 178.5, hence the tolerance in
    // place of an exact comparison.
    QVERIFY(qAbs(window->windowHandle()->opacity() - 0.7) < 0.01); // stored in 1/255 steps
}

void TestThemedWindow::changingTheThemeRestylesOpenWindows()
{
    QuillmereApp app;
    app.launch();
    MainWindow* window = app.mainWindows().first();
    AppSettings::shared().applyTemplate(EditorTemplate::amigo());
    QCOMPARE(window->contentView()->palette().color(QPalette::Window), colorFromHex(u"#0055AA"_qs));
    AppSettings::shared().setWindowOpacity(0.2);
    // The requested 0.2 comes out as 0.6, so low values are raised; 0.6 is a whole step (153/255)
    // and can be compared directly.
    QCOMPARE(window->windowHandle()->opacity(), 0.6);
}

QUILLMERE_TEST_MAIN(TestThemedWindow)
} // namespace tst_themedwindow
#include "tst_themedwindow.moc"
