/*
 * Tests a line-number ruler beside a plain text view: how wide it asks to be, what it paints and
 * which text a press or drag on it selects. Most tests put the ruler into a host text view that
 * gives it the left viewport margin and places it again when its width or the host's size changes.
 * Because ruler and viewport share the same vertical origin, positions from the text cursor serve
 * directly as mouse positions on the ruler and as the expected heights of the numbers. Mouse input
 * is sent as synthetic events straight to the ruler, and painting is checked on the pixels of a
 * grabbed image.
 */
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <cmath>
#include <memory>
#include <optional>

#include "editor/linenumberview.h"
#include "editor/linespacinglayout.h"
#include "testregistry.h"

namespace tst_linenumberview {

using namespace Qt::StringLiterals;

namespace {

// Partly transparent, so drawn digits blend with what lies under them. The pixel checks therefore
// look for anything that differs from the background and do not search for this colour.
const QColor numberColor(200, 200, 200, 140);
// Opaque, so that an unpainted pixel read back from a grabbed image compares equal to it.
const QColor rulerColor(20, 30, 40);

// The size is set in pixels, which keeps the digit widths independent of the screen's logical DPI.
QFont rulerFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    return font;
}

// A text view that puts the ruler in its left viewport margin, as the editor does.
class RulerHost : public QPlainTextEdit {
public:
    // With a line spacing, the text is laid out as the editor lays it out, with that
    // space below every line.
    explicit RulerHost(const QString& text, std::optional<qreal> lineSpacing = std::nullopt)
    {
        // The document gets its layout before it goes into the view, and both steps come before
        // setPlainText(), which fills whichever document is current. A spacing of 0.0 still
        // installs LineSpacingLayout; only std::nullopt keeps the view's own document.
        if (lineSpacing) {
            auto* spaced = new QTextDocument(this);
            auto* layout = new LineSpacingLayout(spaced);
            layout->setLineSpacing(*lineSpacing);
            spaced->setDocumentLayout(layout);
            setDocument(spaced);
        }
        setPlainText(text);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        ruler = new LineNumberView(this, rulerFont(12), numberColor, rulerColor, this);
        // Lets a change in the number of digits reach the margin: the ruler announces the new
        // width and the host makes room for it at once.
        QObject::connect(ruler, &LineNumberView::widthChanged, this, [this] { placeRuler(); });
        resize(400, 240);
        // A hidden widget gets its resize event only when it is shown, so the ruler is placed here
        // for tests that never show the host.
        placeRuler();
    }

    // The margin is set first because it moves the viewport, whose top and height the ruler then
    // takes over. Sharing the viewport's top is what makes a y from cursorRect() valid on the
    // ruler.
    void placeRuler()
    {
        const int width = ruler->computedWidth();
        setViewportMargins(width, 0, 0, 0);
        ruler->setGeometry(contentsRect().left(), viewport()->geometry().top(), width, viewport()->height());
    }

    // The vertical middle of a line, in ruler coordinates (level with the viewport's).
    int lineY(int line) const
    {
        const QTextBlock block = document()->findBlockByNumber(line);
        // The cursor stands at the start of the block, so for a wrapped line this is the middle of
        // its first row. The result depends on the current scroll position.
        return cursorRect(QTextCursor(block)).center().y();
    }

    // The vertical middle of all the rows of a line (more than one when it wraps).
    qreal linesMiddle(int line) const
    {
        const QTextBlock block = document()->findBlockByNumber(line);
        QTextCursor end(block);
        end.movePosition(QTextCursor::EndOfBlock);
        // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1. With a
        // first row from 4 and a last row ending at pixel 48, the middle is (4 + 49) / 2 = 26.5.
        return (cursorRect(QTextCursor(block)).top() + cursorRect(end).bottom() + 1) / 2.0;
    }

    // viewportMargins() is protected in QAbstractScrollArea; this opens it to the tests.
    int leftMargin() const { return viewportMargins().left(); }

    // The pair is in ascending order whichever way the selection was made, so dragging up and
    // dragging down over the same lines compare equal.
    std::pair<int, int> selection() const { return {textCursor().selectionStart(), textCursor().selectionEnd()}; }

    // Stays null until the constructor creates the ruler; resizeEvent() tests for that before
    // placing it.
    LineNumberView* ruler = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        if (ruler)
            placeRuler();
    }
};

// Delivers one left-button event synchronously and tells whether it was accepted. A move reports
// no button of its own but the left one as held; a release reports the left button and none held
// any more. An ignored mouse event travels on to the parent widgets, so true can also come from
// one of them.
bool sendMouse(QWidget* widget, QEvent::Type type, QPoint position)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(position), widget->mapToGlobal(QPointF(position)), button, buttons, Qt::NoModifier);
    // Events start out accepted. Clearing the flag makes a true result depend on the delivery.
    event.setAccepted(false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// Whether every pixel of the image has the colour.
// The vertical middles of the runs of image rows that hold a pixel of another colour
// than the background: one run per number drawn.
QList<qreal> inkRowMiddles(const QImage& image, const QColor& background)
{
    QList<qreal> middles;
    int runStart = -1;
    // Runs one step past the last row. That step reads no pixel and counts as empty, which closes
    // a run touching the bottom edge.
    for (int y = 0; y <= image.height(); ++y) {
        bool ink = false;
        for (int x = 0; y < image.height() && x < image.width() && !ink; ++x)
            ink = image.pixelColor(x, y) != background;
        if (ink && runStart < 0)
            runStart = y;
        if (!ink && runStart >= 0) {
            // y is the first row after the run: ink in rows 10 to 19 gives (10 + 20) / 2 = 15.
            // Numbers with no empty row between them would merge into a single run.
            middles.append((runStart + y) / 2.0);
            runStart = -1;
        }
    }
    return middles;
}

// Compares colours exactly, with no tolerance, and stops at the first pixel that differs. An image
// without pixels counts as uniform.
bool isUniform(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != color)
                return false;
    return true;
}

// Builds "1\n2\n3" for a count of 3, so the text of each line is its own number. A final break
// adds an empty block: nine lines and a break make ten blocks.
QString numberedLines(int count, bool finalBreak = false)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QString::number(i));
    return lines.join(u'\n') + (finalBreak ? u"\n"_s : u""_s);
}

} // namespace

class TestLineNumberView : public QObject {
    Q_OBJECT

private slots:
    void requiredWidth_data();
    void requiredWidth();
    void widensWithTheDigits_data();
    void widensWithTheDigits();
    void requiredWidthFollowsANewFont_data();
    void requiredWidthFollowsANewFont();
    void computedWidth_data();
    void computedWidth();
    void widthChangedWhenTheDigitsChange();
    void selectLines_data();
    void selectLines();
    void clickFocusesTheTextView();
    void clickWhenScrolled();
    void clickOnAWrappedLine();
    void numbersLevelWithTheirLines_data();
    void numbersLevelWithTheirLines();
    void paintsNumbersOfTextLinesOnly_data();
    void paintsNumbersOfTextLinesOnly();
    void updateAppearance();
    void withoutTextView();
};

void TestLineNumberView::requiredWidth_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<qsizetype>("lineCount");
    for (int size : {8, 12, 24}) {
        // The list holds plain ints; the loop variable converts them to qsizetype, the type the
        // column was declared with.
        for (qsizetype count : {0, 1, 9, 10, 99, 100, 12345}) {
            QTest::addRow("%dpx, %lld lines", size, static_cast<long long>(count)) << size << count;
        }
    }
}

void TestLineNumberView::requiredWidth()
{
    QFETCH(int, pixelSize);
    QFETCH(qsizetype, lineCount);
    const QFont font = rulerFont(pixelSize);
    LineNumberView ruler(nullptr, font, numberColor, rulerColor);
    // An empty count is measured like one line, so 0 and 1 expect the same width.
    const qreal digits = QFontMetricsF(font).horizontalAdvance(QString::number(std::max<qsizetype>(lineCount, 1)));
    // The digits are rounded up to whole pixels, 16 are added and 28 is the least. An advance of
    // 6.7 gives 7 + 16 = 23 and so 28; an advance of 13.3 gives 14 + 16 = 30.
    QCOMPARE(ruler.requiredWidth(lineCount), std::max(static_cast<int>(std::ceil(digits)) + 16, 28));
    QVERIFY(ruler.requiredWidth(lineCount) >= 28);
}

// Only the step to another digit may widen the ruler. The rows that expect no change rely on the
// system font's digits being equally wide, so that "99" takes no more room than "10".
void TestLineNumberView::widensWithTheDigits_data()
{
    QTest::addColumn<qsizetype>("before");
    QTest::addColumn<qsizetype>("after");
    QTest::addColumn<bool>("wider");
    QTest::newRow("1 to 9") << qsizetype(1) << qsizetype(9) << false;
    QTest::newRow("9 to 10") << qsizetype(9) << qsizetype(10) << true;
    QTest::newRow("10 to 99") << qsizetype(10) << qsizetype(99) << false;
    QTest::newRow("99 to 100") << qsizetype(99) << qsizetype(100) << true;
    QTest::newRow("999 to 1000") << qsizetype(999) << qsizetype(1000) << true;
}

void TestLineNumberView::widensWithTheDigits()
{
    QFETCH(qsizetype, before);
    QFETCH(qsizetype, after);
    QFETCH(bool, wider);
    // Large enough that one digit is past the minimum width.
    LineNumberView ruler(nullptr, rulerFont(24), numberColor, rulerColor);
    QCOMPARE(ruler.requiredWidth(after) > ruler.requiredWidth(before), wider);
}

void TestLineNumberView::requiredWidthFollowsANewFont_data()
{
    QTest::addColumn<qsizetype>("lineCount");
    QTest::newRow("one digit") << qsizetype(7);
    QTest::newRow("three digits") << qsizetype(123);
}

void TestLineNumberView::requiredWidthFollowsANewFont()
{
    // A width measured in the old font is not answered for the new one.
    QFETCH(qsizetype, lineCount);
    LineNumberView ruler(nullptr, rulerFont(8), numberColor, rulerColor);
    // Asked before the font changes, so that a width for this very count has already been worked
    // out. Without this call a stale answer could not show up below.
    const int small = ruler.requiredWidth(lineCount);
    const QFont large = rulerFont(60);
    ruler.updateAppearance(large, numberColor, rulerColor);
    const qreal digits = QFontMetricsF(large).horizontalAdvance(QString::number(lineCount));
    QCOMPARE(ruler.requiredWidth(lineCount), std::max(static_cast<int>(std::ceil(digits)) + 16, 28));
    QVERIFY(ruler.requiredWidth(lineCount) > small);
}

// The counts are those of text blocks: an empty document still has one, and a text ending in a
// break has an empty one after it.
void TestLineNumberView::computedWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("lineCount");
    QTest::newRow("empty") << u""_s << qsizetype(1);
    QTest::newRow("one line") << u"a"_s << qsizetype(1);
    QTest::newRow("final break adds a line") << u"a\n"_s << qsizetype(2);
    QTest::newRow("9 lines") << numberedLines(9) << qsizetype(9);
    QTest::newRow("10 lines") << numberedLines(10) << qsizetype(10);
    QTest::newRow("9 lines and a break") << numberedLines(9, true) << qsizetype(10);
}

void TestLineNumberView::computedWidth()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, lineCount);
    RulerHost host(text);
    // In a larger font a second digit shows in the width; were both widths held at the minimum,
    // the rows with 9 and 10 lines could not be told apart.
    host.ruler->updateAppearance(rulerFont(24), numberColor, rulerColor);
    QCOMPARE(host.ruler->computedWidth(), host.ruler->requiredWidth(lineCount));
    QCOMPARE(host.ruler->sizeHint().width(), host.ruler->computedWidth());
}

void TestLineNumberView::widthChangedWhenTheDigitsChange()
{
    RulerHost host(numberedLines(8));
    host.ruler->updateAppearance(rulerFont(24), numberColor, rulerColor);
    // The spy starts after the font change, so the signal that change may send is not counted.
    QSignalSpy spy(host.ruler, &LineNumberView::widthChanged);
    host.appendPlainText(u"9"_s);
    QCOMPARE(spy.count(), 0); // 9 lines: still one digit
    host.appendPlainText(u"10"_s);
    QCOMPARE(spy.count(), 1);
    // The margin has already followed, with no event loop in between, because the host's slot runs
    // directly on the signal.
    QCOMPARE(host.leftMargin(), host.ruler->requiredWidth(10));
    host.appendPlainText(u"11"_s);
    QCOMPARE(spy.count(), 1);
}

void TestLineNumberView::selectLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pressLine"); // -1: below the last line
    QTest::addColumn<int>("dragLine"); // -2: no drag; -1: below the last line
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    const QString five = u"one\ntwo\nthree\nfour\nfive"_s;
    QTest::newRow("click a line") << five << 1 << -2 << 4 << 8;
    QTest::newRow("click the first line") << five << 0 << -2 << 0 << 4;
    QTest::newRow("click the last line") << five << 4 << -2 << 19 << 23;
    QTest::newRow("drag down") << five << 1 << 3 << 4 << 19;
    QTest::newRow("drag up") << five << 3 << 1 << 4 << 19;
    QTest::newRow("drag back to the anchor") << five << 2 << 2 << 8 << 14;
    QTest::newRow("drag below the last line") << five << 2 << -1 << 8 << 23;
    QTest::newRow("click below the last line") << five << -1 << -2 << 19 << 23;
    // The blocks start at 0, 2 and 4, the last one empty. The expected 2 to 4 is "b" with its
    // break, so a press below the text takes the last line that has text.
    QTest::newRow("below a final break") << u"a\nb\n"_s << -1 << -2 << 2 << 4;
    QTest::newRow("empty text") << u""_s << 0 << -2 << 0 << 0;
}

void TestLineNumberView::selectLines()
{
    QFETCH(QString, text);
    QFETCH(int, pressLine);
    QFETCH(int, dragLine);
    QFETCH(int, start);
    QFETCH(int, end);
    RulerHost host(text);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // A negative line stands for a point 3 pixels above the ruler's lower edge, which is below
    // these short texts.
    const auto yOf = [&](int line) { return line < 0 ? host.ruler->height() - 3 : host.lineY(line); };

    QVERIFY(sendMouse(host.ruler, QEvent::MouseButtonPress, QPoint(5, yOf(pressLine))));
    QVERIFY(host.ruler->dragAnchorRange().has_value());
    if (dragLine != -2)
        sendMouse(host.ruler, QEvent::MouseMove, QPoint(5, yOf(dragLine)));
    QCOMPARE(host.selection(), std::pair(start, end));
    // The release comes at the place of the last event, so the selection must come through it
    // unchanged while the drag anchor is dropped.
    sendMouse(host.ruler, QEvent::MouseButtonRelease, QPoint(5, yOf(dragLine != -2 ? dragLine : pressLine)));
    QVERIFY(!host.ruler->dragAnchorRange().has_value());
    QCOMPARE(host.selection(), std::pair(start, end));
}

void TestLineNumberView::clickFocusesTheTextView()
{
    QWidget window;
    auto* other = new QPlainTextEdit(&window);
    auto* host = new RulerHost(u"one\ntwo"_s);
    // From here the window owns the host and deletes it, as it does the other view.
    host->setParent(&window);
    host->move(0, 60);
    window.resize(420, 320);
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so exposure alone would not be enough here.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The focus starts in the other view, so that the host can have gained it only through the
    // press on its ruler.
    other->setFocus();
    QVERIFY(other->hasFocus());
    sendMouse(host->ruler, QEvent::MouseButtonPress, QPoint(5, host->lineY(1)));
    QVERIFY(host->hasFocus());
    QCOMPARE(host->textCursor().selectedText(), u"two"_s);
}

void TestLineNumberView::clickWhenScrolled()
{
    RulerHost host(numberedLines(300));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The scroll bar of a QPlainTextEdit counts lines, not pixels. Without wrapping, 120 puts
    // block number 120, the one with the text "121", at the top.
    host.verticalScrollBar()->setValue(120);
    QCoreApplication::processEvents();
    // The top line of the viewport is line 121.
    sendMouse(host.ruler, QEvent::MouseButtonPress, QPoint(5, 2));
    const QTextBlock line = host.document()->findBlockByNumber(120);
    // The length of a block includes its separator, so the expected end is the start of the next
    // line.
    QCOMPARE(host.selection(), std::pair(line.position(), line.position() + line.length()));
    sendMouse(host.ruler, QEvent::MouseButtonRelease, QPoint(5, 2));
}

void TestLineNumberView::clickOnAWrappedLine()
{
    const QString longLine = QString(u"word "_s).repeated(60);
    RulerHost host(longLine + u"\nnext"_s);
    host.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTextCursor end(host.document());
    // Sixty times five characters put this position at 300, the end of the first block and thus on
    // its last row. The click there must select the whole line and its break, 0 to 301, and not
    // just the row.
    end.setPosition(static_cast<int>(longLine.size()));
    const int lastRowY = host.cursorRect(end).center().y();
    QVERIFY(lastRowY > host.lineY(0)); // the line wraps
    sendMouse(host.ruler, QEvent::MouseButtonPress, QPoint(5, lastRowY));
    QCOMPARE(host.selection(), std::pair(0, static_cast<int>(longLine.size()) + 1));
    sendMouse(host.ruler, QEvent::MouseButtonRelease, QPoint(5, lastRowY));
}

void TestLineNumberView::numbersLevelWithTheirLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("lineSpacing");
    QTest::addColumn<bool>("wrap");
    const QString five = numberedLines(5);
    const QString wrapped = u"a\n"_s + u"word "_s.repeated(40) + u"\nc"_s;
    QTest::newRow("no space") << five << 0.0 << false;
    QTest::newRow("space below every line") << five << 12.0 << false;
    QTest::newRow("wrapped line, no space") << wrapped << 0.0 << true;
    QTest::newRow("wrapped line with space") << wrapped << 12.0 << true;
}

void TestLineNumberView::numbersLevelWithTheirLines()
{
    QFETCH(QString, text);
    QFETCH(qreal, lineSpacing);
    QFETCH(bool, wrap);
    RulerHost host(text, lineSpacing);
    host.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    host.resize(400, 300);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Makes sure the text really takes several rows; otherwise these rows would pass without
    // testing a wrapped line.
    if (wrap)
        QVERIFY(host.document()->findBlockByNumber(1).layout()->lineCount() > 1);
    const QList<qreal> numbers = inkRowMiddles(host.ruler->grab().toImage(), rulerColor);
    // One run of ink per block is required before the runs are indexed by line number below.
    QCOMPARE(numbers.size(), host.blockCount());
    // Each number must sit at the middle of all rows of its line. The ink of digits need not be
    // centred exactly in the height of a row, so 2 pixels of difference are allowed.
    for (int line = 0; line < host.blockCount(); ++line)
        QVERIFY2(
            qAbs(numbers[line] - host.linesMiddle(line)) <= 2,
            qPrintable(
                u"line %1: number at %2, text at %3"_s.arg(line + 1).arg(numbers[line]).arg(host.linesMiddle(line))));
}

void TestLineNumberView::paintsNumbersOfTextLinesOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sameAs"); // a text whose ruler looks the same; null: none
    QTest::addColumn<bool>("blank");
    QTest::newRow("empty text draws no number") << u""_s << QString() << true;
    QTest::newRow("one line") << u"a"_s << QString() << false;
    QTest::newRow("final break: no number for the empty last line") << u"a\n"_s << u"a"_s << false;
    QTest::newRow("inner empty line is numbered") << u"a\n\nb"_s << QString() << false;
}

void TestLineNumberView::paintsNumbersOfTextLinesOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, sameAs);
    QFETCH(bool, blank);
    // grab() paints the ruler on demand, so there is no wait for the window to be exposed. The
    // image is returned by value and outlives the host, which ends with the call.
    const auto render = [](const QString& content, qsizetype widthLines) {
        RulerHost host(content);
        // The same width for both texts, so that the images compare.
        host.ruler->resize(host.ruler->requiredWidth(widthLines), host.ruler->height());
        host.show();
        return host.ruler->grab().toImage();
    };
    const QImage image = render(text, 1);
    QCOMPARE(isUniform(image, rulerColor), blank);
    if (!sameAs.isNull())
        QCOMPARE(image, render(sameAs, 1));
}

void TestLineNumberView::updateAppearance()
{
    RulerHost host(numberedLines(20));
    QSignalSpy spy(host.ruler, &LineNumberView::widthChanged);
    const QColor background(90, 10, 10);
    host.ruler->updateAppearance(rulerFont(30), Qt::yellow, background);
    // Font and both colours change in one call, and the wider digits are announced once. The
    // host's slot has then already set the margin compared below.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(host.ruler->font().pixelSize(), 30);
    QCOMPARE(host.ruler->textColor(), QColor(Qt::yellow));
    QCOMPARE(host.ruler->rulerBackgroundColor(), background);
    QCOMPARE(host.leftMargin(), host.ruler->requiredWidth(20));
    const QImage image = host.ruler->grab().toImage();
    QCOMPARE(image.pixelColor(0, image.height() - 1), background);
}

void TestLineNumberView::withoutTextView()
{
    auto edit = std::make_unique<QPlainTextEdit>(u"a\nb\nc"_s);
    LineNumberView ruler(edit.get(), rulerFont(24), numberColor, rulerColor);
    // No host places this ruler, so it needs a size of its own for grab() to have pixels to check.
    ruler.resize(40, 100);
    QCOMPARE(ruler.textView(), edit.get());
    QCOMPARE(ruler.computedWidth(), ruler.requiredWidth(3));
    // Deletes the text view while the ruler lives on. From here the ruler must report a null view,
    // measure as if for one line, paint only its background and leave a press unaccepted without
    // starting a drag.
    edit.reset();
    QCOMPARE(ruler.textView(), nullptr);
    QCOMPARE(ruler.computedWidth(), ruler.requiredWidth(1));
    QVERIFY(isUniform(ruler.grab().toImage(), rulerColor));
    // Mouse events go on to the base widget (ignored, so they reach the parent).
    QVERIFY(!sendMouse(&ruler, QEvent::MouseButtonPress, QPoint(5, 5)));
    QVERIFY(!ruler.dragAnchorRange().has_value());
}

QUILLMERE_TEST_MAIN(TestLineNumberView)
} // namespace tst_linenumberview
#include "tst_linenumberview.moc"
