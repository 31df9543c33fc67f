// Very long lines in the editor pane: they open, take keystrokes and keep every byte,
// without the window freezing; wrapping gives way to them and comes back without them.

#include <QTest>

#include <QClipboard>
#include <QPlainTextEdit>
#include <QVBoxLayout>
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
        if (view->lineWrapMode() != QPlainTextEdit::NoWrap) {
            qWarning("the long line is wrapped");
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

    // A line that typing makes one unit too long turns wrapping off as well.
    if (wrapped) {
        view->setSelectedRange(TextRange{12, 0});
        QTest::keyClick(view, Qt::Key_X);
        QCOMPARE(view->lineWrapMode(), QPlainTextEdit::NoWrap);
    }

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

QUILLMERE_TEST_MAIN(TestLongLines)
} // namespace tst_longlines
#include "tst_longlines.moc"
