// Very long lines in the editor pane: they open, take keystrokes and keep every byte,
// without the window freezing; wrapping gives way to those a text is given with and comes
// back without them, and an edit that makes one leaves the wrapping as it is.

#include <QTest>

#include <QClipboard>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "boundedchild.h"
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/markdownstyler.h"
#include "editor/texteditview.h"
#include "editorpane.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_longlines {

using namespace Qt::StringLiterals;

namespace {

// A line without a space or any other place to break it.
QString unbrokenLine(qsizetype length)
{
    QString line(length, u'a');
    for (qsizetype i = 0; i < length; i += 7)
        line[i] = QChar(u'a' + int(i % 26));
    return line;
}

// A long note: lines of prose, every third one with links.
QString longNote(qsizetype length)
{
    QString text;
    text.reserve(length + 64);
    for (int n = 0; text.size() < length; ++n)
        text += n % 3 == 0 ? u"See [[Note %1]] and [[Other|an alias]] here.\n"_s.arg(n)
                           : u"A line of prose, number %1, in a long note.\n"_s.arg(n);
    return text;
}

// Prose without a line break, with a link in it.
QString proseLine(qsizetype length)
{
    QString text = u"pasted [[Pasted note]] "_s;
    while (text.size() < length)
        text += u"and the line goes on with words "_s;
    text.truncate(length);
    return text;
}

qsizetype lineStartAfter(const QString& text, qsizetype offset)
{
    return text.indexOf(u'\n', offset) + 1;
}

// Where a text first differs from the one it should be; nothing when they are the same.
QString difference(const QString& text, const QString& expected)
{
    if (text == expected)
        return {};
    const auto [at, _] = std::mismatch(text.cbegin(), text.cend(), expected.cbegin(), expected.cend());
    const qsizetype offset = at - text.cbegin();
    return u"%1 units, not %2; from unit %3: \"%4\", not \"%5\""_s.arg(text.size())
        .arg(expected.size())
        .arg(offset)
        .arg(text.mid(offset, 40), expected.mid(offset, 40));
}

qsizetype lineLengthAt(const QString& text, qsizetype offset)
{
    const qsizetype start = text.lastIndexOf(u'\n', offset - 1) + 1;
    return text.indexOf(u'\n', offset) - start;
}

} // namespace

class TestLongLines : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void overlongLineStaysResponsive_data();
    void overlongLineStaysResponsive();
    void wrappingGivesWayToOverlongLines_data();
    void wrappingGivesWayToOverlongLines();
    void keystrokeLaysAnOverlongLineOutOnce_data();
    void keystrokeLaysAnOverlongLineOutOnce();
    void lineOverTheLimitInALongNote_data();
    void lineOverTheLimitInALongNote();
};

void TestLongLines::initTestCase()
{
    TestEnvironment::isolate();
}

void TestLongLines::init()
{
    AppSettings::shared().setWordWrap(true);
}

void TestLongLines::overlongLineStaysResponsive_data()
{
    QTest::addColumn<QString>("how");
    // The note is loaded holding the line.
    QTest::newRow("opened") << u"opened"_s;
    // The line is pasted into a short note that wraps.
    QTest::newRow("pasted") << u"pasted"_s;
    // Deleting a line break joins two long lines into one.
    QTest::newRow("joined") << u"joined"_s;
}

void TestLongLines::overlongLineStaysResponsive()
{
    QFETCH(QString, how);
    // A million characters without a break: wrapped, a line like this takes minutes to
    // lay out and as long again for every keystroke. The work runs under a bound of
    // processor time and memory, so that a freeze fails the test instead of hanging it.
    const auto work = [how] {
        const QString line = unbrokenLine(1'000'000);
        const QString start = how == u"opened" ? u"# Title\r\n"_s + line + u"\r\nend"_s
            : how == u"joined"                 ? line.first(500'000) + u'\n' + line.sliced(500'000)
                                               : u"# Title\nend"_s;
        Pane pane(start);
        if (!QTest::qWaitForWindowExposed(&pane.window))
            return false;
        EditorTextView* view = pane.view();
        QString expected = start;
        if (how == u"pasted") {
            QGuiApplication::clipboard()->setText(line);
            view->setSelectedRange(TextRange{8, 0});
            view->paste();
            expected.insert(8, line);
        } else if (how == u"joined") {
            view->setSelectedRange(TextRange{500'001, 0});
            QTest::keyClick(view, Qt::Key_Backspace);
            expected.remove(500'000, 1);
        }
        view->viewport()->repaint();
        // A keystroke in the middle of the long line.
        const qsizetype at = expected.indexOf(line.first(20)) + 400'000;
        view->setSelectedRange(TextRange{at, 0});
        QTest::keyClick(view, Qt::Key_X);
        view->viewport()->repaint();
        expected.insert(at, u'x');
        if (pane.document->content() != expected || view->documentText() != expected) {
            qWarning("the text differs from what was typed");
            return false;
        }
        // Every byte is kept: what a save writes is the text, CR LF and all.
        if (pane.document->content().toUtf8() != expected.toUtf8())
            return false;
        // A text given with the line lays it out unwrapped; the line an edit makes leaves
        // the short note's wrapping as it was, its blocks cut short enough to wrap.
        const auto mode = how == u"pasted" ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
        if (view->lineWrapMode() != mode) {
            qWarning("the wrapping is not the one the text was given with");
            return false;
        }
        return true;
    };
    const BoundedChild::Outcome outcome = BoundedChild::run(qint64(1536) * 1024 * 1024, 60, work);
    QVERIFY2(outcome.passed, qPrintable(outcome.description));
}

void TestLongLines::wrappingGivesWayToOverlongLines_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("at the limit") << EditorTextView::longestWrappedLine << true;
    QTest::newRow("one past the limit") << EditorTextView::longestWrappedLine + 1 << false;
}

void TestLongLines::wrappingGivesWayToOverlongLines()
{
    QFETCH(qsizetype, length);
    QFETCH(bool, wrapped);
    const auto mode = [](bool wrap) { return wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap; };

    Pane pane(u"short line\n"_s + unbrokenLine(length) + u"\nlast"_s);
    EditorTextView* view = pane.view();
    QCOMPARE(view->lineWrapMode(), mode(wrapped));
    QCOMPARE(view->horizontalScrollBarPolicy(), wrapped ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);

    // The setting follows the text: off stays off, on again waits for the line to go.
    AppSettings::shared().setWordWrap(false);
    QCOMPARE(view->lineWrapMode(), QPlainTextEdit::NoWrap);
    AppSettings::shared().setWordWrap(true);
    QCOMPARE(view->lineWrapMode(), mode(wrapped));

    // A line that typing makes one unit too long leaves the wrapping as the text was
    // given: an edit never lays the whole text out again for another mode.
    view->setSelectedRange(TextRange{12, 0});
    QTest::keyClick(view, Qt::Key_X);
    QCOMPARE(view->lineWrapMode(), mode(wrapped));
    QCOMPARE(pane.document->content(), u"short line\n"_s + unbrokenLine(length).insert(1, u'x') + u"\nlast"_s);

    // A text without such a line wraps again.
    pane.document->setContent(u"short\nlines"_s);
    QCOMPARE(view->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

void TestLongLines::keystrokeLaysAnOverlongLineOutOnce_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("the whole note") << QString() << QString();
    QTest::newRow("between short lines") << u"# Title\n"_s << u"\nend"_s;
}

void TestLongLines::keystrokeLaysAnOverlongLineOutOnce()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    // Above the styling limit a line carries the base format only. QTextDocument lays
    // the edited line out again after each keystroke; laying the format on it anew
    // would lay it out a second time (for a line of a million characters, seconds).
    const QString line = unbrokenLine(MarkdownStyler::maximumStyledLength + 20'000);
    Pane pane(start + line + end);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->viewport()->repaint();
    const qsizetype at = start.size() + line.size() / 2;
    view->setSelectedRange(TextRange{at, 0});

    // QTextDocument lays the edited block out; formats laid on it anew (a list of
    // their own in its layout) would have it laid out once more.
    const QList<QTextLayout::FormatRange> laid = view->document()->findBlock(int(at)).layout()->formats();
    QVERIFY(!laid.isEmpty());
    QTest::keyClick(view, Qt::Key_X);
    view->viewport()->repaint();
    QVERIFY(view->document()->findBlock(int(at)).layout()->formats().constData() == laid.constData());

    // The typed character has its colour all the same: the base format covers it.
    const QTextBlock block = view->document()->findBlock(int(at));
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    QCOMPARE(formats.size(), 1);
    QCOMPARE(formats.first().start, 0);
    QVERIFY(formats.first().length >= block.length() - 1);
    QCOMPARE(pane.document->content(), start + QString(line).insert(line.size() / 2, u'x') + end);
}

void TestLongLines::lineOverTheLimitInALongNote_data()
{
    QTest::addColumn<bool>("wordWrap");
    QTest::addColumn<bool>("givenOverlong"); // the note is given with a line past the limit
    QTest::addColumn<bool>("wrapped"); // how its lines are laid out, from first to last
    QTest::newRow("wrapping on") << true << false << true;
    QTest::newRow("wrapping off in the settings") << false << false << false;
    QTest::newRow("given with a line past the limit") << true << true << false;
}

// In a note long enough to come in pieces, keys and pastes take lines past the length
// up to which lines wrap; undone and redone a step at a time, each step gives back the
// text that the same steps give a plain string. The wrapping stays as the note was given
// (a change of it would lay out the whole note again, in one turn), and so do the caret
// and the history.
void TestLongLines::lineOverTheLimitInALongNote()
{
    QFETCH(bool, wordWrap);
    QFETCH(bool, givenOverlong);
    QFETCH(bool, wrapped);
    AppSettings::shared().setWordWrap(wordWrap);
    QString reference = longNote(qsizetype(3) << 20);
    if (givenOverlong)
        reference += proseLine(EditorTextView::longestWrappedLine + 100) + u'\n';
    Pane pane(reference);
    EditorTextView* view = pane.view();
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    // A bound on the wait, not a measure.
    QVERIFY(QTest::qWaitFor([view] { return !view->isLoadingText(); }, 120'000));
    view->setFocus();
    const QPlainTextEdit::LineWrapMode mode = wrapped ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
    QCOMPARE(view->lineWrapMode(), mode);

    QList<QString> steps{reference};
    const auto settled = [view] {
        return QTest::qWaitFor([view] { return !view->pasteUnderWay() && !view->editsUnderWay(); }, 120'000);
    };
    const auto type = [&](qsizetype at, const QString& letters) {
        QTest::keyClicks(view, letters);
        reference.insert(at, letters);
        return at + letters.size();
    };
    const auto paste = [&](qsizetype at, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        reference.insert(at, text);
        return at + text.size();
    };
    // What a step left otherwise than the same step on the string (the text, the caret
    // after it) or than it was (the wrapping); nothing when all is right.
    const auto afterStep = [&](qsizetype caret) -> QString {
        if (!settled())
            return u"the edit is still under way"_s;
        if (const QString differs = difference(view->documentText(), reference); !differs.isEmpty())
            return u"the text differs from the same steps made on a string: "_s + differs;
        if (view->selectedRange() != TextRange{caret, 0})
            return u"the caret is at %1, not at %2"_s.arg(view->selectedRange().location).arg(caret);
        if (view->lineWrapMode() != mode)
            return u"the wrapping changed"_s;
        steps.append(reference);
        return {};
    };

    // Letters at the start of a line in the middle, then a paste that brings the line
    // just short of the limit, and letters that take it past it.
    const qsizetype first = lineStartAfter(reference, reference.size() / 2);
    view->setSelectedRange(TextRange{first, 0});
    qsizetype caret = type(first, u"abc"_s);
    QCOMPARE(afterStep(caret), QString());
    caret = paste(caret, proseLine(EditorTextView::longestWrappedLine - 10 - lineLengthAt(reference, first)));
    QCOMPARE(afterStep(caret), QString());
    QCOMPARE(lineLengthAt(reference, first), EditorTextView::longestWrappedLine - 10);
    caret = type(caret, u"klmnopqrstuvwxyz"_s);
    QCOMPARE(afterStep(caret), QString());
    QVERIFY(lineLengthAt(reference, first) > EditorTextView::longestWrappedLine);
    // Backspace three times, one step; the line stays past the limit.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view, Qt::Key_Backspace);
    caret -= 3;
    reference.remove(caret, 3);
    QCOMPARE(afterStep(caret), QString());
    // A paste that takes another line, further on, past the limit at once, and letters
    // typed on.
    const qsizetype second = lineStartAfter(reference, caret + 100'000) + 10;
    view->setSelectedRange(TextRange{second, 0});
    caret = paste(second, proseLine(EditorTextView::longestWrappedLine + 2'000));
    QCOMPARE(afterStep(caret), QString());
    caret = type(caret, u"end"_s);
    QCOMPARE(afterStep(caret), QString());
    QVERIFY(QTest::qWaitFor([&] { return pane.document->content() == reference; }, 10'000));

    // Back a step at a time to the text as given, and forward again to the end.
    for (qsizetype i = steps.size() - 2; i >= 0; --i) {
        QVERIFY(view->document()->isUndoAvailable());
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(settled());
        QCOMPARE(difference(view->documentText(), steps.at(i)), QString());
        QCOMPARE(view->lineWrapMode(), mode);
    }
    QVERIFY(!view->document()->isUndoAvailable());
    for (qsizetype i = 1; i < steps.size(); ++i) {
        QVERIFY(view->document()->isRedoAvailable());
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(settled());
        QCOMPARE(difference(view->documentText(), steps.at(i)), QString());
        QCOMPARE(view->lineWrapMode(), mode);
    }
    QVERIFY(!view->document()->isRedoAvailable());
    QVERIFY(QTest::qWaitFor([&] { return pane.document->content() == reference; }, 10'000));
    QCOMPARE(pane.saved(), reference.toUtf8());
    QCOMPARE(view->horizontalScrollBarPolicy(), wrapped ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

QUILLMERE_TEST_MAIN(TestLongLines)
} // namespace tst_longlines
#include "tst_longlines.moc"
