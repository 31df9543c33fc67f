/*
 * Checks how the editor's text view turns a place in a note into a row and column, a Ctrl+click on
 * a wikilink into a request to open it, and a drop into notifications or inserted text. Qt Test
 * runs a test once for each row of the _data function of the same name. The row and column rules
 * are tried first on the bare function, then through a live pane, where the signal and the
 * document must agree. Tests with a pane build their own around a small note. Those that click or
 * drop wait for the window to be exposed before sending events to the view's viewport.
 */
#include "testregistry.h"
#include "editortextviewfixture.h"

namespace tst_editortextcaret {

using namespace editortextviewfixture;

// The caret's row and column, clicks on links, and files and text dropped on the view.
class TestEditorTextCaret : public EditorTextViewTest {
    Q_OBJECT
private slots:
    // Qt Test looks this slot up by name and runs it once before the first test; it only hands on
    // to the fixture's setup.
    void initTestCase() { EditorTextViewTest::initTestCase(); }

    void caretRowColumn_data();
    void caretRowColumn();
    void caretIsReported_data();
    void caretIsReported();
    void jumpToReportedRowReturnsToTheLine();

    void ctrlClickOnWikilink_data();
    void ctrlClickOnWikilink();
    void plainClickOpensNothing();

    void droppedFilesAskToOpenEachFile_data();
    void droppedFilesAskToOpenEachFile();
    void droppedTextIsInserted();
};

// --- Caret -------------------------------------------------------------------------------------

void TestEditorTextCaret::caretRowColumn_data()
{
    // The values streamed below must have exactly these column types, hence the qsizetype and
    // qint64 casts: Qt Test stops on a plain int where another type was declared.
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("location");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<qint64>("column");

    // Rows and columns count from 1 while locations count UTF-16 units from 0, so location 0 is
    // row 1, column 1, in an empty text too.
    QTest::newRow("start of the text") << u"abc"_s << qsizetype(0) << qint64(1) << qint64(1);
    QTest::newRow("empty text") << u""_s << qsizetype(0) << qint64(1) << qint64(1);
    QTest::newRow("end of two lines") << u"ab\nc"_s << qsizetype(4) << qint64(2) << qint64(2);
    QTest::newRow("start of the second line") << u"ab\nc"_s << qsizetype(3) << qint64(2) << qint64(1);
    QTest::newRow("end of the first line") << u"ab\nc"_s << qsizetype(2) << qint64(1) << qint64(3);
    // The units are a0 b1 CR2 LF3 c4 d5, so location 5 is right before "d": row 2, column 2. Were
    // CR and LF counted as two breaks, the row would be 3.
    QTest::newRow("CR LF counts once") << u"ab\r\ncd"_s << qsizetype(5) << qint64(2) << qint64(2);
    QTest::newRow("CR") << u"a\rb"_s << qsizetype(2) << qint64(2) << qint64(1);
    QTest::newRow("U+2028") << u"a\u2028b"_s << qsizetype(3) << qint64(2) << qint64(2);
    QTest::newRow("U+2029") << u"a\u2029b"_s << qsizetype(3) << qint64(2) << qint64(2);
    QTest::newRow("NEL") << u"a\u0085b"_s << qsizetype(2) << qint64(2) << qint64(1);
    QTest::newRow("after a final break") << u"a\n"_s << qsizetype(2) << qint64(2) << qint64(1);
    QTest::newRow("emoji is two units") << u"😀x"_s << qsizetype(3) << qint64(1) << qint64(4);
    // A leading byte order mark takes up a location but no column: location 1, right after it, is
    // still column 1, and location 3, after "ab", is column 3. On the second line the mark no
    // longer matters to the column.
    QTest::newRow("after a byte order mark") << u"\uFEFFab\ncd"_s << qsizetype(1) << qint64(1) << qint64(1);
    QTest::newRow("first line after a byte order mark") << u"\uFEFFab\ncd"_s << qsizetype(3) << qint64(1) << qint64(3);
    QTest::newRow("second line of a text with a byte order mark")
        << u"\uFEFFab\ncd"_s << qsizetype(5) << qint64(2) << qint64(2);
    QTest::newRow("two empty lines") << u"\n\n"_s << qsizetype(2) << qint64(3) << qint64(1);
}

void TestEditorTextCaret::caretRowColumn()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, location);
    QFETCH(qint64, row);
    QFETCH(qint64, column);

    // Needs only a string and a location, no view or window, so these rows pin down the counting
    // by itself.
    const auto [gotRow, gotColumn] = TextEditCoordinator::caretRowColumn(text, location);
    QCOMPARE(gotRow, row);
    QCOMPARE(gotColumn, column);
}

void TestEditorTextCaret::caretIsReported_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<qsizetype>("location");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<qint64>("column");

    // No row uses location 0: the pane starts with its caret there, and the test waits for a
    // signal that tells of a move.
    QTest::newRow("end of two lines") << u"ab\nc"_s << qsizetype(4) << qint64(2) << qint64(2);
    QTest::newRow("CR LF") << u"ab\r\ncd\r\nef"_s << qsizetype(9) << qint64(3) << qint64(2);
    QTest::newRow("CR") << u"one\rtwo"_s << qsizetype(6) << qint64(2) << qint64(3);
    QTest::newRow("U+2028") << u"x\u2028yz"_s << qsizetype(4) << qint64(2) << qint64(3);
}

void TestEditorTextCaret::caretIsReported()
{
    QFETCH(QString, content);
    QFETCH(qsizetype, location);
    QFETCH(qint64, row);
    QFETCH(qint64, column);

    SinglePane pane(content);
    QSignalSpy carets(pane.pane, &TextEditView::cursorChanged);
    pane.view()->setSelectedRange(TextRange{location, 0});
    // Guards the last() calls below, which must not run on an empty list. More than one signal is
    // allowed; only the final report has to be right.
    QVERIFY(carets.count() >= 1);
    QCOMPARE(carets.last().at(0).toLongLong(), row);
    QCOMPARE(carets.last().at(1).toLongLong(), column);
    // The document keeps the caret's row and column as well, and they must match what the signal
    // carried.
    QCOMPARE(pane.document->cursorRow(), row);
    QCOMPARE(pane.document->cursorColumn(), column);
    QCOMPARE(pane.document->content(), content);
    // Moving the caret is no edit: the text keeps its own line breaks and the modification time
    // stays that of loading.
    QCOMPARE(pane.document->lastModified(), loadedAt);
}

void TestEditorTextCaret::jumpToReportedRowReturnsToTheLine()
{
    // Five lines parted by four kinds of break (CR LF, CR, U+2028, LF), so a jump that counted
    // lines by other rules than the caret report would land on the wrong row.
    const QString content = u"one\r\ntwo\rthree\u2028four\nfive"_s;
    SinglePane pane(content);
    QSignalSpy carets(pane.pane, &TextEditView::cursorChanged);
    for (qint64 line = 1; line <= 5; ++line) {
        pane.view()->setSelectedRange(TextRange{content.size(), 0});
        TextEditCoordinator::jumpToLine(line, *pane.view());
        QVERIFY(!carets.isEmpty());
        QCOMPARE(carets.last().at(0).toLongLong(), line);
        QCOMPARE(carets.last().at(1).toLongLong(), qint64(1));
    }
    // A line past the last one goes to the end of the text: the loop left the caret at the start
    // of "five", location 20, and it must now be at 24.
    TextEditCoordinator::jumpToLine(9, *pane.view());
    QCOMPARE(pane.view()->selectedRange(), (TextRange{content.size(), 0}));
    QCOMPARE(pane.document->content(), content);
}

// --- Wikilinks ---------------------------------------------------------------------------------

void TestEditorTextCaret::ctrlClickOnWikilink_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("target");

    QTest::newRow("plain link") << u"see [[Note]] now"_s << qsizetype(7) << true << u"Note"_s;
    QTest::newRow("on the brackets") << u"see [[Note]] now"_s << qsizetype(4) << true << u"Note"_s;
    // Offset 14 is the "o" of "shown". A click on the alias still gives the target, without the
    // spaces around it.
    QTest::newRow("alias, clicked on the alias") << u"[[ Target | shown ]]"_s << qsizetype(14) << true << u"Target"_s;
    QTest::newRow("after a CR LF line") << u"first\r\nx [[Deep/Note]]"_s << qsizetype(12) << true << u"Deep/Note"_s;
    // Still counts as a link: the signal goes out with an empty target.
    QTest::newRow("white space target") << u"[[   ]]"_s << qsizetype(3) << true << u""_s;
    // The fragment stays part of the target, but the spaces around "#" go; spaces inside a
    // heading's name are kept, as "#Part two" below shows.
    QTest::newRow("link to a heading") << u"[[a # b]]"_s << qsizetype(3) << true << u"a#b"_s;
    QTest::newRow("link to a block, clicked on the alias")
        << u"x [[Folder/Note#^id-1|see]]"_s << qsizetype(23) << true << u"Folder/Note#^id-1"_s;
    QTest::newRow("heading of the same note") << u"[[#Part two]]"_s << qsizetype(5) << true << u"#Part two"_s;
    QTest::newRow("a fragment holds no bracket") << u"[[a#b[c]]"_s << qsizetype(3) << false << u""_s;
    QTest::newRow("beside the link") << u"text [[Note]]"_s << qsizetype(1) << false << u""_s;
    // A "[[" written before a link, in code or bare, is no part of it.
    QTest::newRow("a code span's [[ before a link, clicked on the link")
        << u"type `[[`.\n[[Note]]"_s << qsizetype(13) << true << u"Note"_s;
    QTest::newRow("a code span's [[ before a link, clicked on the code")
        << u"type `[[`.\n[[Note]]"_s << qsizetype(6) << false << u""_s;
    // Offset 3 is the "a" between the bare "[[" and the link that starts at offset 5, so nothing
    // opens; offset 7 in the next row is the "B" inside that link.
    QTest::newRow("a bare [[ before a link, clicked before the link")
        << u"[[ a [[B]]"_s << qsizetype(3) << false << u""_s;
    QTest::newRow("a bare [[ before a link, clicked on the link") << u"[[ a [[B]]"_s << qsizetype(7) << true << u"B"_s;
    QTest::newRow("a link across lines is none") << u"[[Not\na link]]"_s << qsizetype(2) << false << u""_s;
}

void TestEditorTextCaret::ctrlClickOnWikilink()
{
    QFETCH(QString, content);
    QFETCH(qsizetype, offset);
    QFETCH(bool, opens);
    QFETCH(QString, target);

    SinglePane pane(content);
    // The click is aimed by the character's place on screen, so the window has to be shown before
    // that point is worked out.
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    QSignalSpy opened(pane.pane, &TextEditView::openWikilink);
    QTest::mouseClick(pane.view()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      pointOfCharacter(pane.view(), offset));
    QCOMPARE(opened.count(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(opened.first().first().toString(), target);
        // The click is consumed: the caret stays where it was.
        QCOMPARE(pane.view()->selectedRange(), (TextRange{0, 0}));
    }
    QCOMPARE(pane.document->content(), content);
}

void TestEditorTextCaret::plainClickOpensNothing()
{
    SinglePane pane(u"see [[Note]] now"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    QSignalSpy opened(pane.pane, &TextEditView::openWikilink);
    QTest::mouseClick(pane.view()->viewport(), Qt::LeftButton, Qt::NoModifier, pointOfCharacter(pane.view(), 7));
    QCOMPARE(opened.count(), 0);
    // The click lands on the character at 7, so the caret may settle on either side of it. Any
    // such place also shows that the click moved the caret from the start, unlike a Ctrl+click on
    // a link.
    QVERIFY(pane.view()->selectedRange().location >= 7);
}

// --- Drops ---------------------------------------------------------------------------------------

void TestEditorTextCaret::droppedFilesAskToOpenEachFile_data()
{
    QTest::addColumn<std::optional<QString>>("column");
    QTest::addColumn<bool>("identity");

    // An empty optional means the pane has no column tag; the second row sets both the tag and a
    // window identity.
    QTest::newRow("single editor") << std::optional<QString>() << false;
    QTest::newRow("left pane, window known") << std::optional<QString>(u"left"_s) << true;
}

void TestEditorTextCaret::droppedFilesAskToOpenEachFile()
{
    QFETCH(std::optional<QString>, column);
    QFETCH(bool, identity);

    SinglePane pane(u"text\r\n"_s);
    pane.pane->setSplitColumnTag(column);
    // This is set on the class, not on one view, so it outlasts the pane and has to be taken out
    // again after the drop.
    if (identity)
        EditorTextView::setWindowIdentity([](QWidget*) { return quint64(77); });
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));

    // The handler below writes to this list by reference, so the list has to outlive the
    // observation.
    QList<QVariantMap> received;
    QObject context;
    CommandBus::shared().observe(EditorTextView::dropFileNotification, &context,
                                 [&received](const CommandNotification& n) { received.append(n.userInfo); });

    const QList<QUrl> urls{QUrl::fromLocalFile(u"/tmp/first.md"_s), QUrl::fromLocalFile(u"/tmp/second.txt"_s)};
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.view()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    // The source offers copy and move, and the view must settle on copy, here and at the drop: a
    // move would tell the source that it may remove its files.
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.view()->viewport(), &drop);
    EditorTextView::setWindowIdentity({});

    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    // One notification for each file, in the order of the dropped list.
    QCOMPARE(received.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(received[i].value(u"url"_s).toUrl(), urls[i]);
        // Without a tag the key must be missing altogether, not present with an empty value; the
        // window's key below follows the same rule.
        QCOMPARE(received[i].contains(u"column"_s), column.has_value());
        if (column)
            QCOMPARE(received[i].value(u"column"_s).toString(), *column);
        QCOMPARE(received[i].contains(u"targetWindowID"_s), identity);
        if (identity)
            QCOMPARE(received[i].value(u"targetWindowID"_s).toULongLong(), quint64(77));
    }
    // Dropped files only ask to be opened: neither their paths nor their contents enter this note,
    // and its modification time stays as loaded.
    QCOMPARE(pane.view()->documentText(), u"text\r\n"_s);
    QCOMPARE(pane.document->lastModified(), loadedAt);
}

void TestEditorTextCaret::droppedTextIsInserted()
{
    SinglePane pane(u"end"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    QList<QVariantMap> received;
    QObject context;
    CommandBus::shared().observe(EditorTextView::dropFileNotification, &context,
                                 [&received](const CommandNotification& n) { received.append(n.userInfo); });
    QMimeData mime;
    mime.setText(u"dropped "_s);
    // A new QTextCursor stands at position 0, so the drop is aimed at the start of "end".
    const QPoint start = pane.view()->cursorRect(QTextCursor(pane.view()->document())).center();
    QDragEnterEvent enter(start, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.view()->viewport(), &enter);
    QDropEvent drop(QPointF(start), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.view()->viewport(), &drop);
    // The data holds text and no URLs, so it must not be announced as a file; it goes into the
    // note instead.
    QCOMPARE(received.size(), 0);
    QVERIFY(pane.document->content().contains(u"dropped "_s));
}

// The test class is declared in a .cpp file, so the moc output included at the end supplies the
// meta-object code that Q_OBJECT calls for; without it the program does not link.
QUILLMERE_TEST_MAIN(TestEditorTextCaret)
} // namespace tst_editortextcaret
#include "tst_editortextcaret.moc"
