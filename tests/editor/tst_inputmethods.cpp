// An input method sees and edits a note as in a bare QPlainTextEdit holding the same
// lines, each line one block: what it reads around the caret (the whole line, also one
// the editor shows in rows), where a commit's stretch lands (also outside the text, or
// across a row's cut) and what a selection it makes selects. The note keeps its line
// breaks through it all.

#include <QTest>

#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include "editor/editortextview.h"
#include "editorpane.h"
#include "markcheck.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_inputmethods {

using namespace Qt::StringLiterals;

namespace {

constexpr int width = int(EditorTextMapping::softBreakWidth);

// A line without a break, its letters varied.
QString longLine(qsizetype length)
{
    QString line(length, u'a');
    for (qsizetype i = 0; i < length; ++i)
        line[i] = QChar(u'a' + int(i % 23));
    return line;
}

// A note of three kinds of line break, and one whose second line is cut into rows: its
// cuts lie at plainCut and plainCut + width of the plain text.
const QString shortNote = u"abc\r\ndef\rghi\njkl"_s;
const QString longNote = u"ab\r\n"_s + longLine(10'000) + u"\rxy\n"_s;
constexpr int plainCut = 3 + width;

// The text with every line break a line feed, as a bare QPlainTextEdit holds it.
QString plainText(const QString& note)
{
    QString text = note;
    return text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
}

// The offset in the note of an offset of its plain text (a CR LF is two units there).
qsizetype noteOffset(const QString& note, qsizetype plain)
{
    qsizetype at = 0;
    for (qsizetype i = 0; i < plain && at < note.size(); ++i)
        at += note.mid(at, 2) == u"\r\n"_s ? 2 : 1;
    return at;
}

qsizetype plainOffset(const QString& note, qsizetype offset)
{
    return offset - note.left(offset).count(u"\r\n"_s);
}

// The note's line breaks in order: "crlf", "cr", "lf".
QString breaksOf(const QString& note)
{
    QStringList breaks;
    for (qsizetype i = 0; i < note.size(); ++i) {
        if (note.mid(i, 2) == u"\r\n"_s) {
            breaks.append(u"crlf"_s);
            ++i;
        } else if (note.at(i) == u'\r') {
            breaks.append(u"cr"_s);
        } else if (note.at(i) == u'\n') {
            breaks.append(u"lf"_s);
        }
    }
    return breaks.join(u' ');
}

// The editor position of an offset of the note's plain text: at a cut, on the side of
// the row after it, or with `rowEnd` before it.
int editorPosition(const EditorTextView* view, const QString& note, int plain, bool rowEnd)
{
    const qsizetype offset = noteOffset(note, plain);
    const int position = view->toEditorPosition(offset);
    if (rowEnd && position > 0 && view->toDocumentOffset(position - 1) == offset)
        return position - 1;
    return position;
}

// The view's anchor and caret as offsets of the note's plain text.
std::pair<qsizetype, qsizetype> plainSelection(const EditorTextView* view, const QString& note)
{
    const QTextCursor cursor = view->textCursor();
    return {plainOffset(note, view->toDocumentOffset(cursor.anchor())),
            plainOffset(note, view->toDocumentOffset(cursor.position()))};
}

void select(QPlainTextEdit* edit, int anchor, int caret)
{
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

// What an input method reads, asked as platform input contexts ask: an event for the
// answers without an argument, the function QInputMethod calls by name for the others.
// The same selection, in the line's terms, in the view holding the note and in a bare
// edit holding its lines; the view takes the keyboard.
void selectInBoth(EditorTextView* view, QPlainTextEdit* bare, const QString& note, int anchor, int caret, bool rowEnd)
{
    view->setFocus();
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(editorPosition(view, note, anchor, rowEnd));
    cursor.setPosition(editorPosition(view, note, caret, rowEnd), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    bare->setPlainText(plainText(note));
    select(bare, anchor, caret);
}

QStringList inputMethodAnswers(QWidget* widget)
{
    const QList<std::pair<Qt::InputMethodQuery, const char*>> queries = {
        {Qt::ImSurroundingText, "surrounding text"},  {Qt::ImCursorPosition, "cursor position"},
        {Qt::ImAnchorPosition, "anchor position"},    {Qt::ImCurrentSelection, "current selection"},
        {Qt::ImAbsolutePosition, "absolute position"}, {Qt::ImTextBeforeCursor, "text before"},
        {Qt::ImTextAfterCursor, "text after"},
    };
    QStringList answers;
    for (const auto& [query, name] : queries) {
        QInputMethodQueryEvent event(query);
        QApplication::sendEvent(widget, &event);
        answers.append(QString::fromLatin1(name) + u": "_s + event.value(query).toString());
    }
    for (const int length : {3, 5000, 20'000}) {
        for (const Qt::InputMethodQuery query : {Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor}) {
            QVariant answer;
            QMetaObject::invokeMethod(widget, "inputMethodQuery", Qt::DirectConnection, Q_RETURN_ARG(QVariant, answer),
                                      Q_ARG(Qt::InputMethodQuery, query), Q_ARG(QVariant, QVariant(length)));
            answers.append(u"%1 within %2: %3"_s.arg(query == Qt::ImTextBeforeCursor ? u"before"_s : u"after"_s)
                               .arg(length)
                               .arg(answer.toString()));
        }
    }
    return answers;
}

// The answers that differ, shortened to where they part.
QString differences(const QStringList& view, const QStringList& bare)
{
    QStringList differing;
    for (qsizetype i = 0; i < std::min(view.size(), bare.size()); ++i) {
        const QString& mine = view.at(i);
        const QString& theirs = bare.at(i);
        if (mine == theirs)
            continue;
        qsizetype from = 0;
        while (from < mine.size() && from < theirs.size() && mine.at(from) == theirs.at(from))
            ++from;
        from = std::max<qsizetype>(from - 40, 0);
        differing.append(u"from %1 (lengths %2, %3): view %4 | bare %5"_s.arg(from)
                             .arg(mine.size())
                             .arg(theirs.size())
                             .arg(mine.mid(from, 100), theirs.mid(from, 100)));
    }
    return differing.join(u"\n"_s);
}

// The composed text each block of a view draws (its layout's preedit area), by block.
QStringList composedTexts(const QPlainTextEdit& edit)
{
    QStringList texts;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        texts.append(block.layout() ? block.layout()->preeditAreaText() : QString());
    return texts;
}

using Selection = std::optional<std::pair<int, int>>; // an input method's selection: start, length

} // namespace

class TestInputMethods : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init() { AppSettings::shared().setWordWrap(true); }

    void readsTheWholeLineAroundTheCaret_data();
    void readsTheWholeLineAroundTheCaret();
    void editsAsInAPlainEdit_data();
    void editsAsInAPlainEdit();
};

void TestInputMethods::readsTheWholeLineAroundTheCaret_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("anchor"); // offsets of the plain text
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("rowEnd"); // a caret at a cut stands before it

    QTest::newRow("a short line") << shortNote << 7 << 7 << false;
    QTest::newRow("a selection back over two lines") << shortNote << 2 << 9 << false;
    QTest::newRow("a selection on over two lines") << shortNote << 9 << 2 << false;
    QTest::newRow("the last line") << shortNote << 13 << 13 << false;
    QTest::newRow("an empty note") << QString() << 0 << 0 << false;
    QTest::newRow("at a cut, the row's end") << longNote << plainCut << plainCut << true;
    QTest::newRow("at a cut, the next row's start") << longNote << plainCut << plainCut << false;
    QTest::newRow("in the last row of a long line") << longNote << 9000 << 9000 << false;
    QTest::newRow("the end of a long line") << longNote << 10'003 << 10'003 << false;
    QTest::newRow("the line after a long line") << longNote << 10'005 << 10'005 << false;
    QTest::newRow("a selection over two cuts") << longNote << 100 << plainCut + width << true;
    QTest::newRow("a selection from the next line back to a cut") << longNote << 10'005 << plainCut << false;
    QTest::newRow("a long line after a long line")
        << longLine(6000) + u"\n"_s + longLine(9000) << 6001 + 5000 << 6001 + 5000 << false;
}

// The input method reads the caret's whole line, its rows joined, and offsets in it, as
// in a bare QPlainTextEdit holding the note's lines.
void TestInputMethods::readsTheWholeLineAroundTheCaret()
{
    QFETCH(QString, note);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(bool, rowEnd);
    Pane pane(note);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    QPlainTextEdit bare;
    selectInBoth(view, &bare, note, anchor, caret, rowEnd);
    QCOMPARE(plainSelection(view, note), std::pair(qsizetype(anchor), qsizetype(caret)));

    const QStringList answers = inputMethodAnswers(view);
    const QStringList expected = inputMethodAnswers(&bare);
    QVERIFY2(answers == expected, qPrintable(differences(answers, expected)));
}

void TestInputMethods::editsAsInAPlainEdit_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("anchor"); // offsets of the plain text
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("rowEnd"); // a caret at a cut stands before it
    QTest::addColumn<QString>("composing"); // composed before the event; none when empty
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replacementStart");
    QTest::addColumn<int>("replacementLength");
    QTest::addColumn<QString>("composingOn"); // what the event goes on composing
    QTest::addColumn<Selection>("selection"); // the event's selection, from the line's start
    QTest::addColumn<QString>("breaks"); // the note's line breaks afterwards

    const Selection none;
    const QString kept = u"crlf cr lf"_s;
    // Ranges outside the text: an end outside is not taken.
    QTest::newRow("a range around the whole text")
        << shortNote << 7 << 7 << false << QString() << u"Z"_s << -10 << 12 << QString() << none << kept;
    QTest::newRow("a start before the text, an end within")
        << shortNote << 7 << 7 << false << QString() << u"Z"_s << -10 << 5 << QString() << none << u"crlf"_s;
    QTest::newRow("an end past the text")
        << shortNote << 7 << 7 << false << QString() << u"Z"_s << -2 << 30 << QString() << none << kept;
    QTest::newRow("a start past the text")
        << shortNote << 7 << 7 << false << QString() << u"Z"_s << 9 << 0 << QString() << none << kept;
    QTest::newRow("a start at the text's end")
        << shortNote << 7 << 7 << false << QString() << u"Z"_s << 8 << 0 << QString() << none << kept;
    QTest::newRow("a start at the text's start")
        << shortNote << 7 << 7 << false << QString() << u"Z"_s << -7 << 0 << QString() << none << kept;
    QTest::newRow("a range back over a line break")
        << shortNote << 7 << 7 << false << QString() << u"Z"_s << -5 << 3 << QString() << none << u"cr lf"_s;
    QTest::newRow("a range on into the next line")
        << shortNote << 7 << 7 << false << QString() << u"Z"_s << 0 << 2 << QString() << none << u"crlf lf"_s;
    QTest::newRow("a range of negative length")
        << shortNote << 7 << 7 << false << QString() << u"Z"_s << 0 << -2 << QString() << none << kept;
    QTest::newRow("a selection, a range around the text")
        << shortNote << 5 << 7 << false << QString() << u"Z"_s << -10 << 12 << QString() << none << kept;
    QTest::newRow("a selection over lines, a range around the caret")
        << shortNote << 3 << 9 << false << QString() << u"Z"_s << -1 << 2 << QString() << none << u"lf"_s;
    QTest::newRow("nothing committed, a range around the text")
        << shortNote << 7 << 7 << false << QString() << QString() << -10 << 12 << QString() << none << kept;
    QTest::newRow("nothing committed, a range before the caret")
        << shortNote << 7 << 7 << false << QString() << QString() << -1 << 1 << QString() << none << kept;
    QTest::newRow("composed, a range around the text, composing on")
        << shortNote << 7 << 7 << false << u"xy"_s << u"Z"_s << -10 << 12 << u"q"_s << none << kept;

    // A long line's rows: the range is counted in the whole line.
    QTest::newRow("a commit at a cut, from the row's end")
        << longNote << plainCut << plainCut << true << QString() << u"Z"_s << 0 << 0 << QString() << none << kept;
    QTest::newRow("a commit at a cut, from the next row's start")
        << longNote << plainCut << plainCut << false << QString() << u"Z"_s << 0 << 0 << QString() << none << kept;
    QTest::newRow("a range across a cut")
        << longNote << plainCut + 2 << plainCut + 2 << false << QString() << u"Z"_s << -5 << 6 << QString() << none
        << kept;
    QTest::newRow("a range across a cut, from the row's end")
        << longNote << plainCut << plainCut << true << QString() << u"Z"_s << -3 << 6 << QString() << none << kept;
    QTest::newRow("a range ending at a cut, from the next row's start")
        << longNote << plainCut << plainCut << false << QString() << u"Z"_s << -3 << 3 << QString() << none << kept;
    QTest::newRow("a range starting at a cut, from the row's end")
        << longNote << plainCut << plainCut << true << QString() << u"Z"_s << 0 << 3 << QString() << none << kept;
    QTest::newRow("a range across two cuts")
        << longNote << plainCut << plainCut << false << QString() << u"Z"_s << -10 << 4200 << QString() << none
        << kept;
    QTest::newRow("a range from the line before to past a cut")
        << longNote << plainCut << plainCut << false << QString() << u"Z"_s << -4098 << 4100 << QString() << none
        << u"cr lf"_s;
    QTest::newRow("a start before the text, from a cut")
        << longNote << plainCut << plainCut << true << QString() << u"Z"_s << -5000 << 20 << QString() << none
        << kept;
    QTest::newRow("an end past the text, from a long line")
        << longNote << plainCut + width << plainCut + width << true << QString() << u"Z"_s << 0 << 10'000
        << QString() << none << kept;
    QTest::newRow("a selection across a cut")
        << longNote << plainCut - 9 << plainCut + 11 << false << QString() << u"Z"_s << 0 << 0 << QString() << none
        << kept;
    QTest::newRow("a selection across a cut, a range around the caret")
        << longNote << plainCut - 9 << plainCut + 11 << false << QString() << u"Z"_s << -2 << 4 << QString() << none
        << kept;
    QTest::newRow("a commit longer than a row, over a cut")
        << longNote << plainCut - 1 << plainCut - 1 << false << QString() << longLine(5000) << -20 << 40 << QString()
        << none << kept;
    QTest::newRow("a commit of lines across a cut")
        << longNote << plainCut << plainCut << true << QString() << u"P\nQ"_s << -1 << 2 << QString() << none
        << u"crlf crlf cr lf"_s;

    // Composing at a cut.
    QTest::newRow("composed at a row's end, then a commit")
        << longNote << plainCut << plainCut << true << u"xyz"_s << u"Z"_s << 0 << 0 << QString() << none << kept;
    QTest::newRow("composed at a cut, a commit ending in a line feed, composing on")
        << longNote << plainCut << plainCut << false << u"xy"_s << u"Z\n"_s << 0 << 0 << u"k"_s << none
        << u"crlf crlf cr lf"_s;
    QTest::newRow("composed at a row's end, a range across the cut, composing on")
        << longNote << plainCut << plainCut << true << u"xy"_s << u"Z"_s << -2 << 4 << u"k"_s << none << kept;

    // Selections an input method makes, counted from the caret line's start.
    QTest::newRow("a selection across a cut")
        << longNote << plainCut << plainCut << true << QString() << QString() << 0 << 0 << QString()
        << Selection({width - 7, 20}) << kept;
    QTest::newRow("a selection across a cut, composing")
        << longNote << plainCut << plainCut << false << QString() << QString() << 0 << 0 << u"pq"_s
        << Selection({width - 7, 20}) << kept;
    QTest::newRow("a selection outside the text")
        << longNote << plainCut << plainCut << true << QString() << QString() << 0 << 0 << QString()
        << Selection({-10, 5}) << kept;
    QTest::newRow("a selection ending outside the text")
        << longNote << plainCut << plainCut << true << QString() << QString() << 0 << 0 << QString()
        << Selection({width + 5, 99'999}) << kept;
    QTest::newRow("a selection starting outside the text")
        << longNote << plainCut << plainCut << false << QString() << QString() << 0 << 0 << QString()
        << Selection({-5, 2 * width}) << kept;
    QTest::newRow("a selection in the line before")
        << longNote << plainCut << plainCut << false << QString() << QString() << 0 << 0 << QString()
        << Selection({-3, 2}) << kept;
    QTest::newRow("a selection outside the text keeps the one there")
        << longNote << plainCut - 9 << plainCut + 11 << false << QString() << QString() << 0 << 0 << QString()
        << Selection({-100, 1}) << kept;
    QTest::newRow("a commit, then a selection across the cut")
        << longNote << plainCut - 1 << plainCut - 1 << false << QString() << u"Z"_s << 0 << 0 << QString()
        << Selection({width - 2, 4}) << kept;
    QTest::newRow("a commit over a selection, then a selection in the short note")
        << shortNote << 5 << 7 << false << QString() << u"Z"_s << 0 << 0 << QString() << Selection({1, 1}) << kept;
}

// An input method's events edit the note as they edit a bare QPlainTextEdit holding its
// lines (each line kept whole, its line breaks kept), leave the caret and the selection
// where they leave them there, and draw the text still composed at the caret only; each
// edit is undone with one Ctrl+Z.
void TestInputMethods::editsAsInAPlainEdit()
{
    QFETCH(QString, note);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(bool, rowEnd);
    QFETCH(QString, composing);
    QFETCH(QString, commit);
    QFETCH(int, replacementStart);
    QFETCH(int, replacementLength);
    QFETCH(QString, composingOn);
    QFETCH(Selection, selection);
    QFETCH(QString, breaks);
    Pane pane(note);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    QPlainTextEdit bare;
    selectInBoth(view, &bare, note, anchor, caret, rowEnd);
    QCOMPARE(plainSelection(view, note), std::pair(qsizetype(anchor), qsizetype(caret)));

    const auto send = [&](QWidget* to) {
        if (!composing.isEmpty()) {
            QInputMethodEvent composed(composing, {});
            QApplication::sendEvent(to, &composed);
        }
        QList<QInputMethodEvent::Attribute> attributes;
        if (selection)
            attributes.append({QInputMethodEvent::Selection, selection->first, selection->second});
        QInputMethodEvent event(composingOn, attributes);
        event.setCommitString(commit, replacementStart, replacementLength);
        QApplication::sendEvent(to, &event);
    };
    send(view);
    send(&bare);

    const QString saved = QString::fromUtf8(pane.saved());
    QCOMPARE(plainText(saved), bare.toPlainText());
    QCOMPARE(breaksOf(saved), breaks);
    QCOMPARE(plainSelection(view, saved),
             std::pair(qsizetype(bare.textCursor().anchor()), qsizetype(bare.textCursor().position())));
    QVERIFY(marksAreTheText(view));
    QCOMPARE(view->document()->toRawText(), view->mapping().editorText());
    // Nothing composed is drawn but what is still being composed, at the caret.
    QStringList drawn(view->document()->blockCount());
    drawn[view->textCursor().blockNumber()] = composingOn;
    QCOMPARE(composedTexts(*view), drawn);
    if (!composingOn.isEmpty())
        QCOMPARE(view->textCursor().block().layout()->preeditAreaPosition(), view->textCursor().positionInBlock());
    // And the input method reads the text as it stands there.
    const QStringList answers = inputMethodAnswers(view);
    const QStringList expected = inputMethodAnswers(&bare);
    QVERIFY2(answers == expected, qPrintable(differences(answers, expected)));

    // The composition ends without a commit: nothing is drawn, and the text is what it
    // is there (the end of a composition takes a selection out).
    QInputMethodEvent ended;
    QApplication::sendEvent(view, &ended);
    QApplication::sendEvent(&bare, &ended);
    QCOMPARE(composedTexts(*view), QStringList(view->document()->blockCount()));
    const QString endedWith = QString::fromUtf8(pane.saved());
    QCOMPARE(plainText(endedWith), bare.toPlainText());
    QCOMPARE(breaksOf(endedWith), breaks);
    if (endedWith != saved) {
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(pane.saved(), saved.toUtf8());
    }
    if (saved != note) {
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(pane.saved(), note.toUtf8());
    }
    QVERIFY(!view->document()->isUndoAvailable());
}

QUILLMERE_TEST_MAIN(TestInputMethods)
} // namespace tst_inputmethods
#include "tst_inputmethods.moc"
