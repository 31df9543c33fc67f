// Texts the view takes from elsewhere: a note shown again in its tab, a reload after a
// change on disk, a long text coming in pieces, a rewrite of links in an open note.
// Each separator keeps the break the text gives it, whatever the caret stood on before,
// and the user's own edits stay undoable.

#include <QTest>

#include <QTextBlock>
#include <QVBoxLayout>
#include <limits>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/separatormarks.h"
#include "editor/texteditview.h"
#include "editorpane.h"
#include "markcheck.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_takentexts {

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<MarkdownDocument> note(const QString& content)
{
    return std::make_shared<MarkdownDocument>(QStringLiteral("Other"), content, Timestamp());
}

} // namespace

class TestTakenTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void textTakenWithTheCaretOnAMarkedBreak_data();
    void textTakenWithTheCaretOnAMarkedBreak();
    void typedLineBreakStaysWithTheNote();
    void rewriteOfAnOpenNoteKeepsTheUsersSteps_data();
    void rewriteOfAnOpenNoteKeepsTheUsersSteps();
    void rewriteInTurnsIsTheRewriteAtOnce_data();
    void rewriteInTurnsIsTheRewriteAtOnce();
};

void TestTakenTexts::textTakenWithTheCaretOnAMarkedBreak_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("its tab shown again") << u"tab"_s;
    QTest::newRow("a long load in pieces") << u"pieces"_s;
    QTest::newRow("reloaded after a change on disk") << u"reload"_s;
}

// With the caret on the empty line after a CR LF break in an LF note (its format there
// is the mark of that break), the view takes another text: the text's separators carry
// exactly its own breaks. Ctrl+A, Tab and a save write the text's own line breaks, and
// Ctrl+Z gives back the text byte for byte.
void TestTakenTexts::textTakenWithTheCaretOnAMarkedBreak()
{
    QFETCH(QString, how);
    const QString first = u"x\ny\nz\n"_s;
    const QString second = u"a\r\n\r\nb\nc\nd\n"_s;
    Pane pane(how == u"reload" ? second : first);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->setFocus();
    std::shared_ptr<MarkdownDocument> other = note(second);
    if (how != u"reload")
        pane.pane->setDocument(other);
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Down);
    QVERIFY(SeparatorMarks::isMarked(view->textCursor().charFormat()));

    if (how == u"reload") {
        pane.document->setContent(first);
    } else {
        if (how == u"pieces")
            view->setPiecewiseLoadLengths(1, 2, 1);
        pane.pane->setDocument(pane.document);
        QCOMPARE(view->isLoadingText(), how == u"pieces");
        view->finishLoadingText();
    }
    QCOMPARE(view->documentText(), first);
    QVERIFY(marksAreTheText(view));

    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Tab);
    QCOMPARE(pane.saved(), u"  x\n  y\n  z\n"_s.toUtf8());
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pane.saved(), first.toUtf8());
    QVERIFY(marksAreTheText(view));

    // The other note, shown again, is still its own text.
    if (how != u"reload") {
        pane.pane->setDocument(other);
        view->finishLoadingText();
        QVERIFY(marksAreTheText(view));
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(other->content().toUtf8(), u"  a\r\n  \r\n  b\n  c\n  d\n"_s.toUtf8());
    }
}

// The line break Return puts in is the note's as it was loaded, also once the user's
// edits leave another kind the most common and the note is shown again in its tab; a
// text set anew (a reload) gives its own.
void TestTakenTexts::typedLineBreakStaysWithTheNote()
{
    const QString content = u"a\r\nb\r\nc\r\nd\ne\n"_s;
    Pane pane(content);
    EditorTextView* view = pane.view();
    view->setSelectedRange(TextRange{0, 9});
    QTest::keyClick(view, Qt::Key_Backspace);
    QCOMPARE(pane.saved(), u"d\ne\n"_s.toUtf8());
    pane.pane->setDocument(note(u"other\n"_s));
    pane.pane->setDocument(pane.document);
    view->setSelectedRange(TextRange{1, 0});
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(pane.saved(), u"d\r\n\ne\n"_s.toUtf8());
    QVERIFY(marksAreTheText(view));

    pane.document->setContent(u"x\r\ny\nz\n"_s);
    view->setSelectedRange(TextRange{1, 0});
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(pane.saved(), u"x\n\r\ny\nz\n"_s.toUtf8());
    QVERIFY(marksAreTheText(view));
}

void TestTakenTexts::rewriteOfAnOpenNoteKeepsTheUsersSteps_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("links on CR LF lines of an LF note")
        << u"see [[Old]]\r\nand [[Old]]\r\nc\nd\ne\n"_s << u"[[Old]]"_s << u"[[New]]"_s;
    QTest::newRow("links on CR lines of a CR LF note")
        << u"see [[Old]]\rand [[Old]]\rc\r\nd\r\ne\r\n"_s << u"[[Old]]"_s << u"[[New]]"_s;
    QTest::newRow("a link that spans the whole text")
        << u"[[Old]]\r\nb\nc\nd\n[[Old]]\n"_s << u"[[Old]]"_s << u"[[Renamed note]]"_s;
}

// A rename rewrites links of an open note as an edit of its text: each line break keeps
// its kind, the note is not reloaded, and the letter the user typed before stays
// undoable after the rewrite's own step.
void TestTakenTexts::rewriteOfAnOpenNoteKeepsTheUsersSteps()
{
    QFETCH(QString, content);
    QFETCH(QString, from);
    QFETCH(QString, to);
    Pane pane(content);
    EditorTextView* view = pane.view();
    const qsizetype typedAt = content.indexOf(u'c');
    view->setSelectedRange(TextRange{typedAt + 1, 0});
    QTest::keyClicks(view, u"Q"_s);
    const QString typed = QString(content).insert(typedAt + 1, u'Q');
    QCOMPARE(pane.saved(), typed.toUtf8());
    const quint64 generation = view->textGeneration();

    const QString rewritten = QString(typed).replace(from, to);
    QVERIFY(pane.document->editContent(rewritten));
    QCOMPARE(pane.saved(), rewritten.toUtf8());
    QCOMPARE(view->documentText(), rewritten);
    QVERIFY(marksAreTheText(view));
    // Taken as one edit, not as a new text (which would empty the history).
    QCOMPARE(view->textGeneration(), generation + 1);

    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pane.saved(), typed.toUtf8());
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pane.saved(), content.toUtf8());
    QVERIFY(!view->document()->isUndoAvailable());
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(pane.saved(), rewritten.toUtf8());
    QVERIFY(marksAreTheText(view));
}

void TestTakenTexts::rewriteInTurnsIsTheRewriteAtOnce_data()
{
    QTest::addColumn<QString>("lineBreak"); // the note's common one
    QTest::addColumn<QString>("otherBreak"); // every fifth line's
    QTest::addColumn<int>("longLineAt"); // a line of several soft-broken rows, with links in it; -1: none
    QTest::newRow("LF note with CR LF lines") << u"\n"_s << u"\r\n"_s << -1;
    QTest::newRow("CR LF note with CR lines") << u"\r\n"_s << u"\r"_s << -1;
    QTest::newRow("LF note with a long line") << u"\n"_s << u"\r\n"_s << 700;
}

// Links rewritten in an open note, many and far apart, are made over several turns of
// the event loop (one batch a turn here); keys typed meanwhile wait and land after them,
// at the caret the rewrite moved. Everything ends as the same steps taken one at a time
// (the rewrite made in one turn, then the keys): the text, its line breaks, the soft
// breaks of the long line, and each Ctrl+Z and Ctrl+Shift+Z, step by step.
void TestTakenTexts::rewriteInTurnsIsTheRewriteAtOnce()
{
    QFETCH(QString, lineBreak);
    QFETCH(QString, otherBreak);
    QFETCH(int, longLineAt);
    QString content;
    QList<TextEdit> edits;
    for (int line = 0; line < 4000; ++line) {
        if (line == longLineAt) {
            for (int i = 0; i < 60; ++i) {
                content += u"words and more words between links, "_s.repeated(8);
                edits.append(TextEdit{content.size() + 2, 3, u"New note"_s});
                content += u"[[Old]] "_s;
            }
        } else if (line % 3 == 0) {
            content += u"see "_s;
            edits.append(TextEdit{content.size() + 2, 3, u"New note"_s});
            content += u"[[Old]] and more text"_s;
        } else {
            content += u"a line of prose without a link, number %1"_s.arg(line);
        }
        content += line % 5 == 4 ? otherBreak : lineBreak;
    }
    QVERIFY(edits.size() > 2 * EditorTextView::batchEdits);

    Pane inTurns(content);
    Pane atOnce(content);
    inTurns.view()->setEditTurnBudget(0);
    atOnce.view()->setEditTurnBudget(std::numeric_limits<int>::max());
    const qsizetype typedAt = content.indexOf(u"number 7"_s) + 6;
    const QList<TextEdit> typedEdit{TextEdit{typedAt, 0, u"Q"_s}};
    QList<TextEdit> moved; // the links' edits in the text with "Q" typed
    for (const TextEdit& edit : std::as_const(edits))
        moved.append(TextEdit{TextEdits::movedOffset(edit.position, typedEdit), edit.removed, edit.text});
    for (Pane* pane : {&inTurns, &atOnce}) {
        pane->view()->setSelectedRange(TextRange{typedAt, 0});
        QTest::keyClicks(pane->view(), u"Q"_s);
        // As a rename offers them: one change of many edits.
        QVERIFY(pane->document->editContent(moved));
    }
    QVERIFY(!atOnce.view()->editsUnderWay());
    QVERIFY(inTurns.view()->editsUnderWay());
    // Typed while the rewrite goes on: held, in order.
    QTest::keyClicks(inTurns.view(), u"KL"_s);
    QTest::keyClick(inTurns.view(), Qt::Key_Return);
    QVERIFY(inTurns.view()->editsUnderWay());
    QTRY_VERIFY(!inTurns.view()->editsUnderWay() && !inTurns.view()->holdsWaitingInput());
    QTest::keyClicks(atOnce.view(), u"KL"_s);
    QTest::keyClick(atOnce.view(), Qt::Key_Return);

    const QString expected = TextEdits::applied(QString(content).insert(typedAt, u'Q'), moved)
                                 .insert(TextEdits::movedOffset(typedAt + 1, moved), u"KL"_s + lineBreak);
    QCOMPARE(atOnce.view()->documentText(), expected);
    const auto same = [&] {
        return inTurns.view()->documentText() == atOnce.view()->documentText() && inTurns.saved() == atOnce.saved()
            && inTurns.view()->mapping().editorText() == atOnce.view()->mapping().editorText()
            && inTurns.view()->selectedRange() == atOnce.view()->selectedRange() && marksAreTheText(inTurns.view());
    };
    QVERIFY(same());
    // Q, the rewrite, KL and Return: four steps each way.
    for (int step = 1; step <= 4; ++step) {
        for (Pane* pane : {&inTurns, &atOnce})
            QTest::keyClick(pane->view(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(same(), qPrintable(u"after undo %1"_s.arg(step)));
    }
    QVERIFY(!inTurns.view()->document()->isUndoAvailable());
    QCOMPARE(inTurns.saved(), content.toUtf8());
    for (int step = 1; step <= 4; ++step) {
        for (Pane* pane : {&inTurns, &atOnce})
            QTest::keyClick(pane->view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY2(same(), qPrintable(u"after redo %1"_s.arg(step)));
    }
    QVERIFY(!inTurns.view()->document()->isRedoAvailable());
    QCOMPARE(inTurns.view()->documentText(), expected);
}

QUILLMERE_TEST_MAIN(TestTakenTexts)
} // namespace tst_takentexts
#include "tst_takentexts.moc"
