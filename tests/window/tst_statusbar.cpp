/*
 * Checks an EditorStatusStrip from outside: tests feed it through setters or shared objects, then
 * compare its texts, sizes, pixels and emitted signals. Functions ending in _data supply rows, and
 * the function of the same name runs once per row with a fresh strip. State that outlives a strip,
 * namely the quota, the line number setting, the application palette and the language override, is
 * put back by cleanup(), by scope guards or by an explicit reset, so rows do not depend on each
 * other. Results that come through the event loop are awaited with QTRY_COMPARE or by sending
 * posted events before anything is measured.
 */
#include <QApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrlQuery>
#include <QTest>

#include "cloud/tokentopup.h"
#include "editor/jsonlinter.h"
#include "monthlyquota.h"
#include "platform/platformconnection.h"
#include "settings/applanguage.h"
#include "settings/appsettings.h"
#include "settings/editortemplate.h"
#include "settings/l10n.h"
#include "settings/templatecolors.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/delayedtooltip.h"
#include "window/editorstatusstrip.h"
#include "window/statusindicator.h"

namespace tst_statusbar {

using namespace Qt::StringLiterals;

// The status bar: the token estimate, the caret and link elements, the JSON check of
// this window's own document, the token gauge and where its top-up button may lead.
class TestStatusBar : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this once before the first test function, so the isolation is in place before a
    // test writes a setting or builds a strip.
    void initTestCase() { TestEnvironment::isolate(); }
    void cleanup();
    void lineNumberSwitchStandsOutInEveryTheme_data();
    void lineNumberSwitchStandsOutInEveryTheme();
    void tokenEstimate_data();
    void tokenEstimate();
    void cursorLinksAndTokensTexts();
    void caretMovesWithoutLayingOutTheRow_data();
    void caretMovesWithoutLayingOutTheRow();
    void caretTextFollowsTheLanguage_data();
    void caretTextFollowsTheLanguage();
    void caretButtonLooksAsTheStyleDrawsIt_data();
    void caretButtonLooksAsTheStyleDrawsIt();
    void rowButtonsLookAsBorderlessToolButtons_data();
    void rowButtonsLookAsBorderlessToolButtons();
    void rowStandsOnTheWindowBackground_data();
    void rowStandsOnTheWindowBackground();
    void jsonTooltips_data();
    void jsonTooltips();
    void jsonTooltipOfACheckedText();
    void jsonStatusBelongsToItsDocument();
    void jsonClickJumpsOnlyToAKnownLine();
    void gaugeFollowsTheMonthlyQuota_data();
    void gaugeFollowsTheMonthlyQuota();
    void topUpOpensOnlySecureAddresses_data();
    void topUpOpensOnlySecureAddresses();
    void optionalElements();
};

// QtTest calls this after each test function and each data row, failed ones included. The
// connection is shared by the process, so a quota left in it would reach the strip of the next row
// and show a gauge there.
void TestStatusBar::cleanup()
{
    PlatformConnection::shared().setQuota(std::nullopt);
    PlatformConnection::shared().setUser(std::nullopt);
}

void TestStatusBar::lineNumberSwitchStandsOutInEveryTheme_data()
{
    QTest::addColumn<TemplateColors>("colors");
    QTest::addColumn<bool>("darkDesktop"); // the desktop's own palette, which the strip does not stand on
    // Crosses the themes with both desktops. A theme with dark colours gives four rows, one
    // without gives two.
    for (const EditorTemplate& theme : EditorTemplate::all())
        for (const bool dark : {false, true}) {
            QTest::addRow("%s, %s desktop", qPrintable(theme.id), dark ? "dark" : "light") << theme.colors << dark;
            if (theme.darkColors)
                QTest::addRow("%s dark, %s desktop", qPrintable(theme.id), dark ? "dark" : "light")
                    << *theme.darkColors << dark;
        }
}

void TestStatusBar::lineNumberSwitchStandsOutInEveryTheme()
{
    QFETCH(TemplateColors, colors);
    QFETCH(bool, darkDesktop);
    const QPalette desktop = QApplication::palette();
    // The guard also runs when a QVERIFY below returns early, so a failing row leaves neither its
    // palette nor the switched-on line numbers to the next one. It sets the switch to off rather
    // than to the value found before.
    const auto restore = qScopeGuard([&] {
        QApplication::setPalette(desktop);
        AppSettings::shared().setShowLineNumbers(false);
    });
    QPalette palette = desktop;
    // The desktop's text and highlight colours are set against the theme on purpose. In the row of
    // a light theme on a dark desktop, an icon taking its colour from the application palette
    // would be drawn in 0xf0f0f0 on a light background and miss the contrast below.
    palette.setColor(QPalette::WindowText, darkDesktop ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::Highlight, darkDesktop ? QColor(0x35, 0x84, 0xe4) : QColor(0x1c, 0x71, 0xd8));
    QApplication::setPalette(palette);
    const QColor background(colors.background);
    for (const bool on : {false, true}) {
        // The setting is written before the strip is built, so a new strip has to pick up the on
        // or off state by itself.
        AppSettings::shared().setShowLineNumbers(on);
        EditorStatusStrip strip;
        strip.applyTheme(colors);
        // The colour the switch is drawn in: its most opaque pixel.
        const QImage image = strip.lineNumbersButton()->icon().pixmap(22, 22).toImage();
        QColor drawn;
        // The first pixel is taken as it is, later ones only when strictly more opaque, so the
        // first of several equally opaque pixels wins. Smoothed edges are partly transparent and
        // would give a less certain colour than the body of the glyph.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); !drawn.isValid() || c.alpha() > drawn.alpha())
                    drawn = c;
        QVERIFY(drawn.isValid() && drawn.alpha() > 0);
        const double a = TemplateColors::relativeLuminance(drawn);
        const double b = TemplateColors::relativeLuminance(background);
        // The WCAG contrast ratio, with the lighter luminance on top so that it is at least 1
        // whichever of the two is lighter. Luminances of 0.5 and 0.1 give 0.55 / 0.15, about 3.67,
        // which passes the limit of 3.
        const double contrast = (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
        QVERIFY2(contrast >= 3.0, qPrintable(u"%1 on %2: %3"_s.arg(drawn.name(), background.name()).arg(contrast)));
    }
}

void TestStatusBar::tokenEstimate_data()
{
    QTest::addColumn<qint64>("words");
    QTest::addColumn<qint64>("tokens");
    // The rows fit four tokens to three words, as a whole number: 3 words give 4, 1 word gives 1
    // (from 1.33) and 100 words give 133 (from 133.33).
    QTest::newRow("empty") << qint64(0) << qint64(0);
    QTest::newRow("one") << qint64(1) << qint64(1);
    QTest::newRow("three") << qint64(3) << qint64(4);
    QTest::newRow("hundred") << qint64(100) << qint64(133);
}

void TestStatusBar::tokenEstimate()
{
    QFETCH(qint64, words);
    QFETCH(qint64, tokens);
    QCOMPARE(EditorStatusStrip::tokenEstimate(words), tokens);
    EditorStatusStrip strip;
    strip.setWordCount(words);
    // The button shows the same estimate as the static function, in plain digits without group
    // separators.
    QCOMPARE(strip.tokenButton()->text(), QString::number(tokens));
}

void TestStatusBar::cursorLinksAndTokensTexts()
{
    EditorStatusStrip strip;
    strip.setCursor(12, 5);
    // The expected text goes through the same translation call as the interface, so it holds in
    // whatever language is set. The two contains checks after it make sure that the numbers
    // themselves were filled in. The format takes 64-bit values, hence the qint64.
    QCOMPARE(strip.cursorButton()->text(), L10n::f(u"Row: %lld | Col: %lld"_s, {qint64(12), qint64(5)}));
    QVERIFY(strip.cursorButton()->text().contains(u"12"_s));
    QVERIFY(strip.cursorButton()->text().contains(u"5"_s));
    strip.setLinkCount(3);
    QCOMPARE(strip.linksButton()->text(), u"3"_s);
    QSignalSpy jump(&strip, &EditorStatusStrip::jumpToLineRequested);
    QSignalSpy links(&strip, &EditorStatusStrip::linksListRequested);
    strip.cursorButton()->click();
    strip.linksButton()->click();
    // Counted right after the clicks without waiting, so both signals have to be emitted during
    // click() itself.
    QCOMPARE(jump.size(), 1);
    QCOMPARE(links.size(), 1);
}

namespace {

// Counts the layout requests a widget receives.
class LayoutRequests : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt posts this event to the widget that holds a layout when the size hint of one of its
        // children may have changed. Several pending requests for one widget can be merged into
        // one, so the count tells whether a layout was asked for, not how often.
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        // False passes the event on. Swallowing it would stop the layout, and the button would
        // keep its old size in the rows that expect a new one.
        return false;
    }
};

} // namespace

void TestStatusBar::caretMovesWithoutLayingOutTheRow_data()
{
    QTest::addColumn<qint64>("row");
    QTest::addColumn<qint64>("column");
    QTest::addColumn<bool>("relaid");
    // From row 8, column 9: typing along the line and down the note keeps the button's
    // size; numbers that outgrow its room widen it.
    QTest::newRow("next column") << qint64(8) << qint64(10) << false;
    QTest::newRow("columns of three digits") << qint64(8) << qint64(999) << false;
    QTest::newRow("rows of three digits") << qint64(999) << qint64(9) << false;
    // Together with the row of 999 this brackets the room kept for the row number: three digits
    // fit, six do not. The lengths between them are left open.
    QTest::newRow("row of six digits") << qint64(100000) << qint64(9) << true;
    QTest::newRow("column of seven digits") << qint64(8) << qint64(1234567) << true;
}

void TestStatusBar::caretMovesWithoutLayingOutTheRow()
{
    QFETCH(qint64, row);
    QFETCH(qint64, column);
    QFETCH(bool, relaid);
    EditorStatusStrip strip;
    strip.resize(1200, strip.sizeHint().height());
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    strip.setCursor(8, 9);
    // The requests caused by showing the strip and by the first position must be delivered before
    // the size is taken and the filter installed, or they would count against the move under test.
    QCoreApplication::sendPostedEvents();
    QToolButton* button = strip.cursorButton();
    const QSize before = button->size();
    LayoutRequests requests;
    // The filter sits on the parent because layout requests go to the widget that owns the layout,
    // not to the button that changed.
    button->parentWidget()->installEventFilter(&requests);
    strip.setCursor(row, column);
    // Delivers a posted layout request now, so that the button already has its new size when it is
    // compared below.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(button->text(), L10n::f(u"Row: %lld | Col: %lld"_s, {row, column}));
    // Request and size must agree with the row: a move within the room causes neither a request
    // nor a new size, an outgrown room causes both.
    QCOMPARE(requests.count > 0, relaid);
    QCOMPARE(button->size() != before, relaid);
    // The whole text fits, whatever the numbers.
    QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(button->text()) + button->iconSize().width());
}

void TestStatusBar::caretButtonLooksAsTheStyleDrawsIt_data()
{
    QTest::addColumn<TemplateColors>("colors");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<qint64>("column");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    for (const EditorTemplate& theme : EditorTemplate::all()) {
        QTest::addRow("%s", qPrintable(theme.id)) << theme.colors << qint64(8) << qint64(9) << 1.0 << Qt::LeftToRight;
        if (theme.darkColors)
            QTest::addRow("%s dark", qPrintable(theme.id))
                << *theme.darkColors << qint64(8) << qint64(9) << 1.0 << Qt::LeftToRight;
    }
    // Copied from the first theme, so the list has to hold at least one. The special cases below
    // vary numbers, pixel ratio and direction, for which one set of colours is enough.
    const TemplateColors colors = EditorTemplate::all().constFirst().colors;
    QTest::newRow("wide numbers") << colors << qint64(123456) << qint64(7654321) << 1.0 << Qt::LeftToRight;
    // At another pixel ratio the style paints it.
    QTest::newRow("pixel ratio 2") << colors << qint64(42) << qint64(17) << 2.0 << Qt::LeftToRight;
    QTest::newRow("right to left") << colors << qint64(42) << qint64(17) << 1.0 << Qt::RightToLeft;
}

void TestStatusBar::caretButtonLooksAsTheStyleDrawsIt()
{
    // The button draws itself at rest: its pixels are those the row's style sheet gives it.
    QFETCH(TemplateColors, colors);
    QFETCH(qint64, row);
    QFETCH(qint64, column);
    QFETCH(qreal, ratio);
    QFETCH(Qt::LayoutDirection, direction);
    EditorStatusStrip strip;
    strip.setLayoutDirection(direction);
    strip.applyTheme(colors);
    strip.resize(1200, strip.sizeHint().height());
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    strip.setCursor(row, column);
    QCoreApplication::sendPostedEvents();
    CaretPositionButton* button = strip.cursorButton();
    // Renders the same button twice with nothing changed but the way it paints, so a difference
    // between the images can only come from the direct painting.
    const auto drawn = [&](bool direct) {
        button->setDirectPaint(direct);
        // The image is sized in device pixels while painting stays in logical ones: an 80 by 20
        // button at ratio 2 needs 160 by 40 pixels. Without the ratio set on the image the button
        // would fill just a quarter of it.
        QImage image(button->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, so without the fill two equal renderings could
        // still compare as different.
        image.fill(QColor(colors.background));
        button->render(&image);
        return image;
    };
    // Must come before the first call of drawn(), which sets the mode itself: this checks that a
    // strip's button paints directly without being told to.
    QVERIFY(button->paintsDirectly());
    const QImage own = drawn(true);
    const QImage styled = drawn(false);
    QVERIFY(!button->paintsDirectly());
    QCOMPARE(own, styled);
    // Something was drawn: not the background alone.
    QImage blank(own.size(), own.format());
    blank.setDevicePixelRatio(ratio);
    blank.fill(QColor(colors.background));
    QVERIFY(own != blank);
}

namespace {

// Every element of the strip shown, the gauge with its top-up button among them.
void showEveryElement(EditorStatusStrip& strip)
{
    // The quota goes to the shared connection, not to the strip, and stays there until cleanup()
    // removes it. It has a limit above zero, without which the gauge would stay hidden.
    PlatformConnection::shared().setQuota(monthlyQuota(1000, 500, 500, u"https://tessaramind.com/account/top-up"_s));
    strip.setVaultName(u"Notes"_s);
    // True marks a JSON document, which brings up the JSON button; the text brings up the template
    // label.
    strip.setWorkspaceDocument(QUuid::createUuid(), true, u"Template Bound"_s);
    MirrorSyncSummary summary;
    summary.notesUpserted = 42;
    strip.setMirrorSummary(summary);
    strip.setExportingPDF(true);
    strip.setPlainTextHintVisible(true);
    strip.setCursor(1234, 56);
    strip.setLinkCount(7);
    strip.setWordCount(321);
}

} // namespace

void TestStatusBar::rowButtonsLookAsBorderlessToolButtons_data()
{
    QTest::addColumn<TemplateColors>("colors");
    QTest::addColumn<QString>("state");
    for (const EditorTemplate& theme : EditorTemplate::all())
        for (const QString& state : {u"rest"_s, u"hovered"_s, u"pressed"_s}) {
            QTest::addRow("%s, %s", qPrintable(theme.id), qPrintable(state)) << theme.colors << state;
            if (theme.darkColors)
                QTest::addRow("%s dark, %s", qPrintable(theme.id), qPrintable(state)) << *theme.darkColors << state;
        }
}

void TestStatusBar::rowButtonsLookAsBorderlessToolButtons()
{
    // Each button of the row has the size and the pixels of a plain tool button under the
    // style sheet "border: none; background: transparent" in the label's colour: no
    // frame or plate at rest, hovered or pressed.
    QFETCH(TemplateColors, colors);
    QFETCH(QString, state);
    EditorStatusStrip strip;
    strip.applyTheme(colors);
    // Comes before the resize, because shown elements and their texts count in the strip's size
    // hint.
    showEveryElement(strip);
    strip.resize(1400, strip.sizeHint().height());
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QCoreApplication::sendPostedEvents();
    const QList<QToolButton*> buttons = strip.findChildren<QToolButton*>();
    // The search goes down through nested widgets and finds hidden buttons as well, so the number
    // covers the top-up button inside the gauge. Adding or removing a tool button in the strip
    // means changing it, and showEveryElement() must bring a new one into view.
    QCOMPARE(buttons.size(), 8);
    for (QToolButton* button : buttons) {
        QVERIFY2(button->isVisible(), qPrintable(button->objectName()));
        QWidget sheetRow;
        // The colour is read from the button itself and written with its alpha, so the comparison
        // is about frame, plate and placement and a translucent label colour is not lost.
        const QColor color = button->palette().color(QPalette::ButtonText);
        sheetRow.setStyleSheet(
            u"QToolButton { color: %1; border: none; background: transparent; }"_s.arg(color.name(QColor::HexArgb)));
        // A child of sheetRow, which gives it the style sheet and deletes it at the end of the
        // round.
        auto* plain = new QToolButton(&sheetRow);
        plain->setAutoRaise(true);
        plain->setToolButtonStyle(button->toolButtonStyle());
        plain->setIconSize(button->iconSize());
        plain->setFont(button->font());
        plain->setIcon(button->icon());
        plain->setText(button->text());
        plain->setLayoutDirection(button->layoutDirection());
        // The hints depend on icon, text, font and button style, so those had to be copied first.
        QCOMPARE(button->sizeHint(), plain->sizeHint());
        QCOMPARE(button->minimumSizeHint(), plain->minimumSizeHint());
        // The row's layout may give a button more than its hint. Images of different sizes would
        // never be equal, so the plain one takes the real size.
        plain->resize(button->size());
        const auto drawn = [&](QToolButton* b) {
            // Sets the hover state by hand, so the result does not hang on where the pointer is.
            // Pressed counts as hovered too, as it would under a real mouse.
            b->setAttribute(Qt::WA_UnderMouse, state != u"rest"_s);
            b->setDown(state == u"pressed"_s);
            QImage image(b->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(colors.background));
            // DrawChildren without DrawWindowBackground keeps the widget's own background out of
            // the image, so the theme colour filled in above stays behind the button.
            b->render(&image, {}, {}, QWidget::DrawChildren);
            // Both states are taken back so that the strip's button is at rest again when the next
            // one is drawn. setDown() emits no pressed or released signal, so no action of the
            // strip is triggered.
            b->setDown(false);
            b->setAttribute(Qt::WA_UnderMouse, false);
            return image;
        };
        QVERIFY2(drawn(button) == drawn(plain), qPrintable(button->objectName() + u' ' + button->text()));
    }
}

void TestStatusBar::rowStandsOnTheWindowBackground_data()
{
    QTest::addColumn<TemplateColors>("colors");
    for (const EditorTemplate& theme : EditorTemplate::all()) {
        QTest::addRow("%s", qPrintable(theme.id)) << theme.colors;
        if (theme.darkColors)
            QTest::addRow("%s dark", qPrintable(theme.id)) << *theme.darkColors;
    }
}

void TestStatusBar::rowStandsOnTheWindowBackground()
{
    // The strip has no background of its own: between its elements the window's (the
    // theme's) shows, not the desktop's window colour.
    QFETCH(TemplateColors, colors);
    const QPalette desktop = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
    QPalette grey = desktop;
    // A grey desktop colour makes a strip that fills itself from the application palette visible
    // wherever the theme's background is another colour.
    grey.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    QApplication::setPalette(grey);
    QWidget window;
    auto* strip = new EditorStatusStrip(&window);
    strip->applyTheme(colors);
    QPalette themed = window.palette();
    // The theme's background is set on the window alone, so it can show at the checked points only
    // if the strip leaves them unpainted or paints the same colour.
    themed.setColor(QPalette::Window, QColor(colors.background));
    window.setPalette(themed);
    window.resize(1200, strip->sizeHint().height());
    // The window has no layout, so the strip is stretched over it by hand; otherwise the middle of
    // the image might lie outside the strip.
    strip->resize(window.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Width, height and pixelColor all count in the image's own pixels, so the two points below
    // hold at other pixel ratios too.
    const QImage image = window.grab().toImage();
    // The middle of the row, where the spacer is, and its top left corner.
    for (const QPoint at : {QPoint(image.width() / 2, image.height() / 2), QPoint(1, 1)})
        QCOMPARE(image.pixelColor(at), QColor(colors.background));
}

void TestStatusBar::caretTextFollowsTheLanguage_data()
{
    QTest::addColumn<AppLanguage>("language");
    // The test requires the text to differ from the one read before the switch, so the languages
    // here must word it differently from the starting language.
    for (const AppLanguage language :
         {AppLanguage::de, AppLanguage::fr, AppLanguage::es, AppLanguage::ru, AppLanguage::it})
        QTest::addRow("%s", qPrintable(rawValue(language))) << language;
}

void TestStatusBar::caretTextFollowsTheLanguage()
{
    QFETCH(AppLanguage, language);
    EditorStatusStrip strip;
    strip.setCursor(3, 4);
    const QString english = strip.cursorButton()->text();
    // Set up before the override, so the system language returns even if a check below fails and
    // leaves the function.
    const auto system = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::system); });
    L10n::setOverrideLanguage(language);
    const auto expected = [](qint64 row, qint64 column) { return L10n::f(u"Row: %lld | Col: %lld"_s, {row, column}); };
    QVERIFY(expected(3, 4) != english);
    // The cursor is not set again, so the strip has to rewrite its text on the language change
    // alone. That may take a turn of the event loop, hence the waiting comparison.
    QTRY_COMPARE(strip.cursorButton()->text(), expected(3, 4));
    // Numbers of every size, in their places.
    for (const auto& [row, column] : std::initializer_list<std::pair<qint64, qint64>>{
             {3, 5}, {1, 1}, {10, 100}, {123456, 7}, {7130492856301, 8241503967412}}) {
        strip.setCursor(row, column);
        // Unlike the language change, a new position must show at once. The pairs include a change
        // of the column alone, two equal numbers, and values beyond 32 bits, where a narrowed
        // number would come out wrong.
        QCOMPARE(strip.cursorButton()->text(), expected(row, column));
    }
    strip.setCursor(3, 5);
    QVERIFY(strip.cursorButton()->width() >= strip.cursorButton()->fontMetrics().horizontalAdvance(expected(3, 5)));
}

void TestStatusBar::jsonTooltips_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<JSONLinter::Status>("status");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("symbol");
    const AppLanguage en = AppLanguage::en;
    const AppLanguage it = AppLanguage::it;
    const AppLanguage ru = AppLanguage::ru;
    QTest::newRow("valid") << en << JSONLinter::Status::valid() << u"Valid JSON"_s << u"checkmark.circle.fill"_s;
    QTest::newRow("unknown") << en << JSONLinter::Status::unknown() << u"Checking JSON…"_s << u"circle.dashed"_s;
    QTest::newRow("line") << en << JSONLinter::Status::invalid(7, u"Unexpected end"_s)
                          << u"Invalid JSON — Line 7: Unexpected end"_s << u"xmark.circle.fill"_s;
    QTest::newRow("no line") << en << JSONLinter::Status::invalid(std::nullopt, u"Garbage"_s)
                             << u"Invalid JSON — Garbage"_s << u"xmark.circle.fill"_s;
    QTest::newRow("valid, Italian") << it << JSONLinter::Status::valid() << u"JSON valido"_s
                                    << u"checkmark.circle.fill"_s;
    QTest::newRow("unknown, Italian") << it << JSONLinter::Status::unknown() << u"Validazione JSON in corso…"_s
                                      << u"circle.dashed"_s;
    // The message is handed in ready-made and appears unchanged: the tooltip translates its own
    // words around it.
    QTest::newRow("line, Italian") << it << JSONLinter::Status::invalid(7, u"Unexpected end"_s)
                                   << u"JSON non valido — Riga 7: Unexpected end"_s << u"xmark.circle.fill"_s;
    QTest::newRow("line, Russian") << ru << JSONLinter::Status::invalid(7, u"Unexpected end"_s)
                                   << u"Некорректный JSON — строка 7: Unexpected end"_s << u"xmark.circle.fill"_s;
}

void TestStatusBar::jsonTooltips()
{
    QFETCH(AppLanguage, language);
    QFETCH(JSONLinter::Status, status);
    QFETCH(QString, tooltip);
    QFETCH(QString, symbol);
    L10n::setOverrideLanguage(language);
    const QString shown = EditorStatusStrip::jsonLintTooltip(status);
    // Reset before the comparisons, because a failing QCOMPARE returns at once and would leave the
    // override to the following tests.
    L10n::setOverrideLanguage(AppLanguage::system);
    QCOMPARE(shown, tooltip);
    QCOMPARE(EditorStatusStrip::jsonSymbol(status), symbol);
}

// The tooltip of a text the linter checked reads wholly in the interface language,
// the checker's message included.
void TestStatusBar::jsonTooltipOfACheckedText()
{
    L10n::setOverrideLanguage(AppLanguage::it);
    const QString shown = EditorStatusStrip::jsonLintTooltip(JSONLinter::validate(u"[1,\n2,\n]"_s));
    L10n::setOverrideLanguage(AppLanguage::system);
    QCOMPARE(shown, u"JSON non valido — Riga 3: Valore non valido intorno al carattere 7."_s);
}

void TestStatusBar::jsonStatusBelongsToItsDocument()
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    EditorStatusStrip one, two;
    one.setWorkspaceDocument(first, true, std::nullopt);
    two.setWorkspaceDocument(second, true, std::nullopt);
    // isVisibleTo asks whether the button would show if the strip did. The strips here are not
    // shown, so isVisible() would be false in either case.
    QVERIFY(one.jsonButton()->isVisibleTo(&one));
    QCOMPARE(DelayedTooltip::of(one.jsonButton())->text(), u"Checking JSON…"_s);

    // A failed check of the first window's document shows there only.
    JSONLinter::shared().check(u"{\n  \"a\": 1,\n"_s, first);
    // The result reaches the strip through the event loop, so it is awaited. The object is left
    // unclosed, which makes the text invalid.
    QTRY_COMPARE(one.jsonStatus().kind, JSONLinter::Status::Kind::invalid);
    QVERIFY(DelayedTooltip::of(one.jsonButton())->text().startsWith(u"Invalid JSON — "_s));
    // Both strips listen to the same linter, and results are told apart by document id. The second
    // strip must still be at unknown after a result for the first id came in.
    QCOMPARE(two.jsonStatus(), JSONLinter::Status::unknown());
    QCOMPARE(DelayedTooltip::of(two.jsonButton())->text(), u"Checking JSON…"_s);
    JSONLinter::shared().check(u"{}"_s, second);
    QTRY_COMPARE(two.jsonStatus(), JSONLinter::Status::valid());
    QCOMPARE(one.jsonStatus().kind, JSONLinter::Status::Kind::invalid);

    // A tab change starts from what is known of the new document, never the old one's.
    two.setWorkspaceDocument(first, true, std::nullopt);
    // Compared without waiting and without a new check: the result found earlier for this id has
    // to be there as soon as the document is set.
    QCOMPARE(two.jsonStatus().kind, JSONLinter::Status::Kind::invalid);
    two.setWorkspaceDocument(QUuid::createUuid(), true, std::nullopt);
    QCOMPARE(two.jsonStatus(), JSONLinter::Status::unknown());
    // A Markdown document shows no JSON element.
    two.setWorkspaceDocument(second, false, std::nullopt);
    // The second document is still known as valid JSON, so it is the false flag that hides the
    // button, not a missing result.
    QVERIFY(!two.jsonButton()->isVisibleTo(&two));
}

void TestStatusBar::jsonClickJumpsOnlyToAKnownLine()
{
    const QUuid id = QUuid::createUuid();
    EditorStatusStrip strip;
    strip.setWorkspaceDocument(id, true, std::nullopt);
    QSignalSpy jump(&strip, &EditorStatusStrip::jsonJumpRequested);
    strip.jsonButton()->click();
    QCOMPARE(jump.size(), 0); // unknown
    JSONLinter::shared().check(u"{\n\n  \"a\": ,\n}"_s, id);
    QTRY_COMPARE(strip.jsonStatus().kind, JSONLinter::Status::Kind::invalid);
    // The line is optional and is dereferenced below. A failure here returns before that happens.
    QVERIFY(strip.jsonStatus().line);
    strip.jsonButton()->click();
    QCOMPARE(jump.size(), 1);
    // The signal's first argument is compared with the line the strip holds, so the test does not
    // rest on how the parser counts.
    QCOMPARE(jump.first().first().toLongLong(), *strip.jsonStatus().line);
}

void TestStatusBar::gaugeFollowsTheMonthlyQuota_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("remaining"); // -1: absent
    QTest::addColumn<qint64>("used"); // -1: absent
    QTest::addColumn<bool>("shown");
    QTest::addColumn<qint64>("shownRemaining");
    QTest::addColumn<QColor>("color");
    QTest::newRow("green") << qint64(1000) << qint64(500) << qint64(500) << true << qint64(500) << QColor(52, 199, 89);
    QTest::newRow("orange") << qint64(1000) << qint64(200) << qint64(-1) << true << qint64(200) << QColor(255, 149, 0);
    // With no remaining value it is worked out from the limit: 1000 - 960 = 40. The colours follow
    // the share left: half is green, a fifth orange, 4 percent red.
    QTest::newRow("red from used") << qint64(1000) << qint64(-1) << qint64(960) << true << qint64(40)
                                   << QColor(255, 59, 48);
    // 1000 - 1200 would be -200; the gauge stops at 0 rather than show a negative number.
    QTest::newRow("overused") << qint64(1000) << qint64(-1) << qint64(1200) << true << qint64(0) << QColor(255, 59, 48);
    // Without a limit there is no share to show, so the status is empty and the gauge hidden, even
    // though both other values are present.
    QTest::newRow("no limit") << qint64(0) << qint64(0) << qint64(0) << false << qint64(0) << QColor();
}

void TestStatusBar::gaugeFollowsTheMonthlyQuota()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, remaining);
    QFETCH(qint64, used);
    QFETCH(bool, shown);
    QFETCH(qint64, shownRemaining);
    QFETCH(QColor, color);
    // Turns the table's -1 into an absent value. Zero stays a real number, as the row without a
    // limit needs.
    const QuotaInfo quota = monthlyQuota(limit, remaining < 0 ? std::nullopt : std::optional(remaining),
                                         used < 0 ? std::nullopt : std::optional(used));
    const auto status = TokenTopUp::monthlyTokenStatus(quota);
    QCOMPARE(status.has_value(), shown);
    EditorStatusStrip strip;
    // Set after the strip was built, so the gauge has to follow a change of the quota and not just
    // read it at the start.
    PlatformConnection::shared().setQuota(quota);
    QCOMPARE(strip.tokenGauge()->isVisibleTo(&strip), shown);
    // The status is empty in this case, and dereferencing it below would be undefined behaviour.
    if (!shown)
        return;
    QCOMPARE(status->remaining, shownRemaining);
    QCOMPARE(status->color, color);
    QVERIFY(status->inlineLabel.startsWith(u"Tokens "_s));
    QVERIFY(status->helpText.endsWith(u" monthly AI tokens. Reset: pending."_s));
    // Without a quota the whole gauge goes.
    PlatformConnection::shared().setQuota(std::nullopt);
    QVERIFY(!strip.tokenGauge()->isVisibleTo(&strip));
}

void TestStatusBar::topUpOpensOnlySecureAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("page"); // what is handed on; empty: the address itself
    QTest::newRow("https") << u"https://tessaramind.com/account/top-up?x=1"_s << true << QString();
    // Plain http passes for the loopback host, while the next row shows it refused for another
    // host.
    QTest::newRow("loopback http") << u"http://127.0.0.1:8080/top-up"_s << true << QString();
    QTest::newRow("plain http") << u"http://tessaramind.com/top-up"_s << false << QString();
    QTest::newRow("user info") << u"https://user:pw@tessaramind.com/"_s << false << QString();
    // This has a scheme and a host, so it counts as a whole address and is refused with an alert.
    // The two rows after it have no host and are replaced by the billing page instead.
    QTest::newRow("custom scheme") << u"x-handler://tessaramind.com/run"_s << false << QString();
    // Not a whole address: the site's own billing page instead.
    QTest::newRow("file") << u"file:///etc/passwd"_s << true << u"https://tessaramind.com/app"_s;
    QTest::newRow("script") << u"javascript:alert(1)"_s << true << u"https://tessaramind.com/app"_s;
}

void TestStatusBar::topUpOpensOnlySecureAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    QFETCH(QString, page);
    PlatformConnection::shared().setQuota(monthlyQuota(1000, 500, 500, address));
    EditorStatusStrip strip;
    QList<QUrl> handed;
    // Takes the place of the real opening, so no browser starts, and records what would have been
    // handed to it. Returning true reports success.
    strip.setUrlOpener([&handed](const QUrl& url) {
        handed << url;
        return true;
    });
    QSignalSpy alerts(&strip, &EditorStatusStrip::errorAlertRequested);
    strip.openTokenTopUp();
    // Exactly one of two things happens per call: either one address is handed on and no alert
    // comes, or the opener is not called and one alert does.
    QCOMPARE(handed.size(), opened ? 1 : 0);
    QCOMPARE(alerts.size(), opened ? 0 : 1);
    // The query is dropped on both sides, so the row with x=1 compares by scheme, host and path
    // alone and says nothing about the parameters handed on.
    if (opened)
        QCOMPARE(handed.first().toString(QUrl::RemoveQuery),
                 page.isEmpty() ? QUrl(address).toString(QUrl::RemoveQuery) : page);
    if (!opened)
        QCOMPARE(alerts.first().first().toString(), u"Tessaramind account page could not be opened."_s);
    // The desktop refusing a good address is reported the same way.
    if (opened) {
        // No alert has come so far in this branch, so the count of 1 below belongs to the refusal
        // alone.
        strip.setUrlOpener([](const QUrl&) { return false; });
        strip.openTokenTopUp();
        QCOMPARE(alerts.size(), 1);
    }
}

void TestStatusBar::optionalElements()
{
    EditorStatusStrip strip;
    QVERIFY(!strip.vaultButton()->isVisibleTo(&strip));
    strip.setVaultName(u"Notes"_s);
    QVERIFY(strip.vaultButton()->isVisibleTo(&strip));
    QCOMPARE(strip.vaultButton()->text(), u"Notes"_s);
    // An absent name hides the button again, so closing a vault leaves no old name in the row.
    strip.setVaultName(std::nullopt);
    QVERIFY(!strip.vaultButton()->isVisibleTo(&strip));

    QVERIFY(!strip.mirrorStatus()->isVisibleTo(&strip));
    MirrorSyncSummary summary;
    summary.notesUpserted = 42;
    strip.setMirrorSummary(summary);
    QCOMPARE(strip.mirrorStatus()->label(), u"Mirror 42 notes"_s);

    QCOMPARE(strip.repositories()->label(), u"Repos 0/0"_s);
    // With no load the element still has its label but is grey and inactive; a load of 2 and 3
    // turns it orange and active.
    QVERIFY(!strip.repositories()->isActive());
    QCOMPARE(strip.repositories()->color(), QColor(142, 142, 147));
    strip.setRepositoryLoad(2, 3);
    QCOMPARE(strip.repositories()->color(), QColor(255, 149, 0));
    QVERIFY(strip.repositories()->isActive());

    QVERIFY(!strip.templateMode()->isVisibleTo(&strip));
    // False makes this a document without JSON, which shows that the template label depends on the
    // text alone and not on the kind of document.
    strip.setWorkspaceDocument(QUuid::createUuid(), false, u"Template Bound"_s);
    QVERIFY(strip.templateMode()->isVisibleTo(&strip));
    QCOMPARE(strip.templateMode()->label(), u"Template Bound"_s);
}

QUILLMERE_TEST_MAIN(TestStatusBar)
} // namespace tst_statusbar
#include "tst_statusbar.moc"
