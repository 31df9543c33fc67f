/*
 * Checks the main window's frame: its sizes, the header's layout and colours, which settings
 * repaint it, and the window identity its content view holds. Colour checks compare palettes with
 * the theme, so the settings are isolated before the first test. The identity reaches the view
 * through a report that is queued when the window is shown, so tests must let the event loop run
 * before they read it. Hiding the window takes the identity away again, and a report whose probe
 * is gone must come to nothing.
 */
#include <QLabel>
#include <QTest>

#include "foundation/hexcolor.h"
#include "settings/appsettings.h"
#include "settings/editortemplate.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/appheader.h"
#include "window/contentview.h"
#include "window/mainwindow.h"

namespace tst_contentview {

class TestContentView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void windowSizes();
    void headerLayoutAndColour();
    void headerTextPassesClicksThrough();
    void restylesOnlyForThemeSettings_data();
    void restylesOnlyForThemeSettings();
    void identityArrivesOneTurnLater();
    void windowsHaveTheirOwnIdentity();
    void identityClearsWhenTheWindowHides();
    void releasedProbeReportsNothing();
};

// A resize below the minimum is raised to it, so asking for 100 x 100 gives 640 x 400. The content
// view must be at least as large as that whole window, so nothing else may take space from it.
void TestContentView::windowSizes()
{
    MainWindow window;
    QCOMPARE(window.size(), QSize(900, 700));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(100, 100);
    QCOMPARE(window.size(), QSize(640, 400));
    QVERIFY(window.contentView()->width() >= 640);
    QVERIFY(window.contentView()->height() >= 400);
}

void TestContentView::headerLayoutAndColour()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    AppHeader* header = window.contentView()->header();
    QCOMPARE(header->height(), 28);
    QCOMPARE(header->minimumWidth(), 320);
    QCOMPARE(header->y(), 0);
    QCOMPARE(header->titleLabel()->text(), QStringLiteral("Quillmere"));
    QCOMPARE(header->titleLabel()->font().pixelSize(), 13);
    // Centred between the two margins.
    const int labelCentre = header->titleLabel()->geometry().center().x();
    // QRect::center() rounds down, so one pixel of difference is allowed: a label over pixels 0 to
    // 899 has its centre at 449, while half of a 900 pixel header is 450.
    QVERIFY(qAbs(labelCentre - header->width() / 2) <= 1);

    // The expected colours come straight from the default template, so this holds only while the
    // settings select that theme.
    const TemplateColors colors = EditorTemplate::defaultTemplate().colors;
    QCOMPARE(window.contentView()->palette().color(QPalette::Window), colorFromHex(colors.background));
    QCOMPARE(header->titleLabel()->palette().color(QPalette::WindowText), colors.adaptiveToolbarTextColor());
    // The coder theme's text contrasts enough with its background, so it is kept.
    QCOMPARE(colors.adaptiveToolbarTextColor(), colorFromHex(colors.text));
}

void TestContentView::headerTextPassesClicksThrough()
{
    MainWindow window;
    // With this attribute Qt delivers mouse events to the widget behind the label, so a press on
    // the title text reaches the header. It has to be set on construction, as the window is never
    // shown here.
    QVERIFY(window.contentView()->header()->titleLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void TestContentView::restylesOnlyForThemeSettings_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("restyles");
    QTest::newRow("theme") << SettingKey::currentTemplate << true;
    QTest::newRow("colour scheme") << SettingKey::colorScheme << true;
    QTest::newRow("follow system appearance") << SettingKey::templatesFollowSystemAppearance << true;
    QTest::newRow("general announcement") << QString() << true;
    QTest::newRow("recent documents") << SettingKey::recentDocuments << false;
    QTest::newRow("font size") << SettingKey::fontSize << false;
}

// Paints the view in a marker colour and announces a setting. A restyle overwrites the marker with
// the theme's background; without one the marker stays.
void TestContentView::restylesOnlyForThemeSettings()
{
    QFETCH(QString, setting);
    QFETCH(bool, restyles);
    MainWindow window;
    ContentView* view = window.contentView();
    const QColor themed = colorFromHex(AppSettings::shared().resolvedThemeColors().background);
    const QColor marker(1, 2, 3);
    // If both colours were equal, a restyle could not be told from none and each row would pass.
    QVERIFY(marker != themed);
    QPalette p = view->palette();
    p.setColor(QPalette::Window, marker);
    view->setPalette(p);

    // Only the signal is sent and no value changes. The palette is read straight after it, so the
    // view must react within the emit, not in a later event.
    emit AppSettings::shared().changed(setting);
    QCOMPARE(view->palette().color(QPalette::Window), restyles ? themed : marker);
}

void TestContentView::identityArrivesOneTurnLater()
{
    MainWindow window;
    window.show();
    // show() has returned but no events have been processed since, so the queued report cannot
    // have arrived yet.
    QCOMPARE(window.contentView()->hostWindowID(), std::nullopt);
    QTRY_VERIFY(window.contentView()->hostWindowID().has_value());
    const WindowID id = *window.contentView()->hostWindowID();
    QCOMPARE(id, WindowIdentity::of(&window));
    // A repaint and another turn of the event loop must leave the identity as it was.
    window.contentView()->update();
    QCoreApplication::processEvents();
    QCOMPARE(window.contentView()->hostWindowID(), std::optional(id));
}

void TestContentView::windowsHaveTheirOwnIdentity()
{
    MainWindow a;
    MainWindow b;
    a.show();
    b.show();
    // Both must have arrived before the next line dereferences them.
    QTRY_VERIFY(a.contentView()->hostWindowID() && b.contentView()->hostWindowID());
    QVERIFY(*a.contentView()->hostWindowID() != *b.contentView()->hostWindowID());
    QVERIFY(a.contentView() != b.contentView());
}

void TestContentView::identityClearsWhenTheWindowHides()
{
    MainWindow window;
    // The window lives on the stack, so close() may only hide it; deleting it on close would
    // destroy it twice.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QTRY_VERIFY(window.contentView()->hostWindowID().has_value());
    window.close();
    QTRY_COMPARE(window.contentView()->hostWindowID(), std::nullopt);
}

void TestContentView::releasedProbeReportsNothing()
{
    bool reported = false;
    {
        // The host owns the probe, so leaving this scope deletes both while the report is still
        // queued. The flag outlives them, so a late call would still be seen after
        // processEvents().
        QWidget host;
        auto* probe = new WindowIdentityProbe(&host);
        probe->onWindowChange = [&reported](QWidget*) { reported = true; };
        probe->publishWindow();
    } // the probe goes with its host before the queued report runs
    QCoreApplication::processEvents();
    QVERIFY(!reported);
}

QUILLMERE_TEST_MAIN(TestContentView)
} // namespace tst_contentview
#include "tst_contentview.moc"
