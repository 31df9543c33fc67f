// Texts the view takes from elsewhere: a note shown again in its tab, a reload after a
// change on disk, a long text coming in pieces, a rewrite of links in an open note.
// Each separator keeps the break the text gives it, whatever the caret stood on before,
// and the user's own edits stay undoable.

#include <QTest>

#include <QTextBlock>
#include <QVBoxLayout>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/separatormarks.h"
#include "editor/texteditview.h"
#include "editorpane.h"
#include "markcheck.h"
#include "testenvironment.h"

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

QTEST_MAIN(TestTakenTexts)
#include "tst_takentexts.moc"
