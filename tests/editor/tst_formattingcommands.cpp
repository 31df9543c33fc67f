/*
 * Checks the Markdown formatting commands and the editing keys Return, Tab, Shift-Tab and Escape
 * on a real pane. Each data row gives a text, a selection and the expected result; the test
 * function loads the text into a SinglePane, sends the command over the CommandBus or presses the
 * key, and compares the view and its document. It then undoes the change and requires the original
 * text with nothing left to undo. Offsets are UTF-16 units from the start of the text, so an emoji
 * and a CR LF break each count as two.
 */
#include <QSignalSpy>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QTest>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/autocompletesource.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_formattingcommands {

using namespace Qt::StringLiterals;

namespace {

// A fixed time keeps the documents independent of the clock.
constexpr Timestamp loadedAt = Timestamp::fromSecondsSinceReference(1000);

// A window holding one pane, shown.
struct SinglePane {
    explicit SinglePane(const QString& content)
        : document(std::make_shared<MarkdownDocument>(u"Note"_s, content, loadedAt))
    {
        window.resize(640, 420);
        auto* layout = new QVBoxLayout(&window);
        // The window is the parent and deletes the pane. Members are destroyed in reverse order,
        // so the window and its pane go first, while this struct still holds the document.
        pane = new TextEditView(document, nullptr, &window);
        layout->addWidget(pane);
        window.show();
    }
    EditorTextView* view() const { return pane->textView(); }

    std::shared_ptr<MarkdownDocument> document;
    QWidget window;
    TextEditView* pane = nullptr;
};

// A suggestion provider with nothing to suggest that counts the clearings.
class CountingSource : public AutocompleteSource {
public:
    // Compared with the suggestionClears column once the key has been handled.
    int clears = 0;

    void requestSuggestions(const QString&, const QString&, const QString&, const QString&, const QString&) override { }
    QStringList suggestionTexts() const override { return {}; }
    bool showSuggestions() const override { return false; }
    std::optional<QString> selectedSuggestionText() const override { return std::nullopt; }
    void selectNext() override { }
    void selectPrevious() override { }
    void clearSuggestions() override { ++clears; }
    // A plain empty widget is enough here; it belongs to the parent it is given.
    QWidget* createPanel(ApplyHandler, const PanelStyle&, QWidget* parent) override { return new QWidget(parent); }
};

QString repeated(QChar c, int count)
{
    return QString(count, c);
}

} // namespace

class TestFormattingCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void formattingCommand_data();
    void formattingCommand();
    void editingKey_data();
    void editingKey();
};

void TestFormattingCommands::initTestCase()
{
    TestEnvironment::isolate();
}

void TestFormattingCommands::formattingCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("content");
    QTest::addColumn<TextRange>("selection");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<TextRange>("expectedSelection");

    // Wrapping.
    QTest::newRow("bold on a word") << u"applyBold"_s << u"say hello now"_s << TextRange{4, 5} << u"say **hello** now"_s
                                    << TextRange{6, 5};
    // The caret ends between the two marker pairs, at 1 + 2 = 3, ready for typing.
    QTest::newRow("bold with nothing selected")
        << u"applyBold"_s << u"ab"_s << TextRange{1, 0} << u"a****b"_s << TextRange{3, 0};
    // The markers sit just outside the selection, at 4 and 11. Finding them on both sides removes
    // them, and the selection moves back by two with the word still selected.
    QTest::newRow("bold again unwraps") << u"applyBold"_s << u"say **hello** now"_s << TextRange{6, 5}
                                        << u"say hello now"_s << TextRange{4, 5};
    // One side is not enough to unwrap, so a full pair is added around the word and the old marker
    // stays in front.
    QTest::newRow("bold with a marker on one side only")
        << u"applyBold"_s << u"**word"_s << TextRange{2, 4} << u"****word**"_s << TextRange{4, 4};
    QTest::newRow("bold over a CR LF break")
        << u"applyBold"_s << u"one\r\ntwo"_s << TextRange{0, 8} << u"**one\r\ntwo**"_s << TextRange{2, 8};
    QTest::newRow("italic on a word") << u"applyItalic"_s << u"a word"_s << TextRange{2, 4} << u"a *word*"_s
                                      << TextRange{3, 4};
    // One asterisk on each side of the selection is already there, so italic counts as set and one
    // is taken from each side. The bold pair thus turns into an italic pair.
    QTest::newRow("italic inside bold leaves italic")
        << u"applyItalic"_s << u"**word**"_s << TextRange{2, 4} << u"*word*"_s << TextRange{1, 4};
    // The two asterisks are an empty italic pair, not a bold marker: the caret is between them.
    QTest::newRow("italic with nothing selected")
        << u"applyItalic"_s << u""_s << TextRange{0, 0} << u"**"_s << TextRange{1, 0};
    // The emoji is a surrogate pair, so the selection has length 2 and must not be split by the
    // markers.
    QTest::newRow("italic on an emoji") << u"applyItalic"_s << u"hi \U0001F600 there"_s << TextRange{3, 2}
                                        << u"hi *\U0001F600* there"_s << TextRange{4, 2};
    QTest::newRow("code on a word") << u"applyCode"_s << u"run ls"_s << TextRange{4, 2} << u"run `ls`"_s
                                    << TextRange{5, 2};
    QTest::newRow("code with nothing selected")
        << u"applyCode"_s << u"x\r\ny"_s << TextRange{3, 0} << u"x\r\n``y"_s << TextRange{4, 0};
    QTest::newRow("code again unwraps") << u"applyCode"_s << u"`ls`"_s << TextRange{1, 2} << u"ls"_s << TextRange{0, 2};

    // Headings.
    QTest::newRow("heading 1 at the caret, not the line start")
        << u"applyHeading1"_s << u"title here"_s << TextRange{6, 0} << u"title # here"_s << TextRange{8, 0};
    // The marker goes in where the selection starts and the caret ends, with nothing selected,
    // behind the old selection: 2 + 3 + 5 = 10.
    QTest::newRow("heading 2 before a selection")
        << u"applyHeading2"_s << u"a title"_s << TextRange{2, 5} << u"a ## title"_s << TextRange{10, 0};
    QTest::newRow("heading 3 on an empty text")
        << u"applyHeading3"_s << u""_s << TextRange{0, 0} << u"### "_s << TextRange{4, 0};
    QTest::newRow("heading 1 on a CR LF selection")
        << u"applyHeading1"_s << u"a\r\nb"_s << TextRange{0, 4} << u"# a\r\nb"_s << TextRange{6, 0};

    // Line prefixes.
    QTest::newRow("bullet list on the selection's line")
        << u"applyBulletList"_s << u"one\ntwo three"_s << TextRange{8, 5} << u"one\n- two three"_s << TextRange{10, 5};
    // The selection reaches into the second line, but the prefix is inserted once, at the start of
    // the line where the selection begins. The selected text stays the same and moves by two.
    QTest::newRow("bullet list prefixes the first line only")
        << u"applyBulletList"_s << u"a\nb"_s << TextRange{0, 3} << u"- a\nb"_s << TextRange{2, 3};
    // The caret's line starts at 5, after the CR LF. Three characters are inserted there, so the
    // caret moves from 7 to 10.
    QTest::newRow("numbered list in a CR LF text")
        << u"applyNumberedList"_s << u"one\r\ntwo"_s << TextRange{7, 0} << u"one\r\n1. two"_s << TextRange{10, 0};
    QTest::newRow("quote with nothing selected")
        << u"applyQuote"_s << u"text"_s << TextRange{2, 0} << u"> text"_s << TextRange{4, 0};
    // The byte order mark keeps offset 0 and the prefix goes in at 1. A prefix before the mark
    // would leave the mark in the middle of the line.
    QTest::newRow("quote on the first line after a byte order mark")
        << u"applyQuote"_s << u"\uFEFFtext\nmore"_s << TextRange{3, 0} << u"\uFEFF> text\nmore"_s << TextRange{5, 0};
    // Unlike bold, italic and code, a line prefix does not toggle.
    QTest::newRow("quote twice quotes twice")
        << u"applyQuote"_s << u"> text"_s << TextRange{4, 0} << u"> > text"_s << TextRange{6, 0};

    // Links.
    QTest::newRow("link with nothing selected")
        << u"applyLink"_s << u"see"_s << TextRange{3, 0} << u"see[text](url)"_s << TextRange{4, 4};
    // With text selected, that text becomes the label and the url placeholder is selected for
    // overtyping, at 11. With no selection the label placeholder is selected instead, as in the
    // row above.
    QTest::newRow("link on a word") << u"applyLink"_s << u"see site"_s << TextRange{4, 4} << u"see [site](url)"_s
                                    << TextRange{11, 3};
    QTest::newRow("link over a CR LF break")
        << u"applyLink"_s << u"a\r\nb"_s << TextRange{0, 4} << u"[a\r\nb](url)"_s << TextRange{7, 3};
    QTest::newRow("link on an emoji") << u"applyLink"_s << u"\U0001F600"_s << TextRange{0, 2} << u"[\U0001F600](url)"_s
                                      << TextRange{5, 3};

    // Horizontal rule.
    QTest::newRow("rule at the caret") << u"applyHorizontalRule"_s << u"ab"_s << TextRange{1, 0} << u"a\n---\nb"_s
                                       << TextRange{6, 0};
    // The spaces around the deleted word stay, one before the first break and one after the last.
    // The caret is right after the rule's own break, at 7.
    QTest::newRow("rule replaces the selection")
        << u"applyHorizontalRule"_s << u"a bad b"_s << TextRange{2, 3} << u"a \n---\n b"_s << TextRange{7, 0};
    // The inserted breaks follow the document's CR LF. The rule brings a break of its own and the
    // old one stays after it, which leaves an empty line; the caret is on that line at 8.
    QTest::newRow("rule in a CR LF text")
        << u"applyHorizontalRule"_s << u"a\r\nb"_s << TextRange{1, 0} << u"a\r\n---\r\n\r\nb"_s << TextRange{8, 0};

    // Code block.
    QTest::newRow("fence with nothing selected")
        << u"applyCodeBlock"_s << u"x"_s << TextRange{1, 0} << u"x```\n\n```"_s << TextRange{5, 0};
    QTest::newRow("fence in a CR LF text")
        << u"applyCodeBlock"_s << u"a\r\nb"_s << TextRange{1, 0} << u"a```\r\n\r\n```\r\nb"_s << TextRange{6, 0};
    // With a selection the caret goes behind the closing fence: 3 + 1 + 4 + 1 + 3 = 12.
    QTest::newRow("fence around a selection")
        << u"applyCodeBlock"_s << u"code"_s << TextRange{0, 4} << u"```\ncode\n```"_s << TextRange{12, 0};
    // The fences around the selected line are not taken as a pair to remove; a second pair goes
    // inside them.
    QTest::newRow("fence is never removed") << u"applyCodeBlock"_s << u"```\ncode\n```"_s << TextRange{4, 4}
                                            << u"```\n```\ncode\n```\n```"_s << TextRange{16, 0};
    QTest::newRow("fence around CR LF lines")
        << u"applyCodeBlock"_s << u"a\r\nb"_s << TextRange{0, 4} << u"```\r\na\r\nb\r\n```"_s << TextRange{14, 0};
}

void TestFormattingCommands::formattingCommand()
{
    QFETCH(QString, command);
    QFETCH(QString, content);
    QFETCH(TextRange, selection);
    QFETCH(QString, expected);
    QFETCH(TextRange, expectedSelection);

    SinglePane pane(content);
    EditorTextView* view = pane.view();
    view->setSelectedRange(selection);
    // Confirms the starting point, since a selection the view had adjusted would make the expected
    // offsets meaningless.
    QCOMPARE(view->selectedRange(), selection);
    // Created after the text is loaded and the selection is set, so it counts the command and the
    // undo and nothing before them.
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);

    CommandBus::shared().post(command, view);

    QCOMPARE(view->documentText(), expected);
    QCOMPARE(view->selectedRange(), expectedSelection);
    QCOMPARE(pane.document->content(), expected);
    // Even a command that inserts in two places, such as bold, must report a single change.
    QCOMPARE(texts.count(), 1);

    // One undo step takes the whole command back, and it is the only one.
    CommandBus::shared().post(u"applyUndo"_s, view);
    QCOMPARE(view->documentText(), content);
    QCOMPARE(pane.document->content(), content);
    // Nothing may be left to undo, which also shows that loading the content is not itself an undo
    // step.
    QVERIFY(!view->document()->isUndoAvailable());
    QCOMPARE(texts.count(), 2);
}

void TestFormattingCommands::editingKey_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<TextRange>("selection");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<TextRange>("expectedSelection");
    // Undo steps that take the key back (0: the text did not change).
    QTest::addColumn<int>("undoSteps");
    QTest::addColumn<int>("suggestionClears");

    // The key column holds int, and Qt Test requires each value streamed into a row to have
    // exactly the column's type, so the enum values are converted first.
    const int returnKey = Qt::Key_Return;
    const int tab = Qt::Key_Tab;
    const int backtab = Qt::Key_Backtab;

    // Return continues a list.
    QTest::newRow("return continues a hyphen item")
        << u"- item"_s << TextRange{6, 0} << returnKey << u"- item\n- "_s << TextRange{9, 0} << 1 << 0;
    QTest::newRow("return continues an asterisk item")
        << u"* item"_s << TextRange{6, 0} << returnKey << u"* item\n* "_s << TextRange{9, 0} << 1 << 0;
    QTest::newRow("return continues a plus item")
        << u"+ x"_s << TextRange{3, 0} << returnKey << u"+ x\n+ "_s << TextRange{6, 0} << 1 << 0;
    QTest::newRow("return counts on from 1")
        << u"1. one"_s << TextRange{6, 0} << returnKey << u"1. one\n2. "_s << TextRange{10, 0} << 1 << 0;
    QTest::newRow("return counts on from 9 to 10")
        << u"9. nine"_s << TextRange{7, 0} << returnKey << u"9. nine\n10. "_s << TextRange{12, 0} << 1 << 0;
    // The number is read as a value, 7, and written back as plain 8 without its padding.
    QTest::newRow("return drops leading zeros")
        << u"007. x"_s << TextRange{6, 0} << returnKey << u"007. x\n8. "_s << TextRange{10, 0} << 1 << 0;
    {
        // Twenty-one nines do not fit in a 64-bit integer, so the carry has to run through all the
        // digits: the next number is a 1 with twenty-one zeros. The caret ends at 26 + 1 + 24 =
        // 51.
        const QString huge = repeated(u'9', 21) + u". big"_s;
        const QString next = u'1' + repeated(u'0', 21) + u". "_s;
        QTest::newRow("return counts on from a huge number")
            << huge << TextRange{huge.size(), 0} << returnKey << huge + u'\n' + next
            << TextRange{huge.size() + 1 + next.size(), 0} << 1 << 0;
    }
    // The list marker is repeated but the checkbox is not.
    QTest::newRow("return on a task item continues with its marker")
        << u"- [ ] task"_s << TextRange{10, 0} << returnKey << u"- [ ] task\n- "_s << TextRange{13, 0} << 1 << 0;
    QTest::newRow("return repeats spaces and tabs")
        << u"  \t- deep"_s << TextRange{9, 0} << returnKey << u"  \t- deep\n  \t- "_s << TextRange{15, 0} << 1 << 0;
    QTest::newRow("return continues in a CR LF text")
        << u"- a\r\n- b"_s << TextRange{8, 0} << returnKey << u"- a\r\n- b\r\n- "_s << TextRange{12, 0} << 1 << 0;
    QTest::newRow("return splits an item at the caret")
        << u"- abcd"_s << TextRange{4, 0} << returnKey << u"- ab\n- cd"_s << TextRange{7, 0} << 1 << 0;
    QTest::newRow("return replaces the selection")
        << u"- abXYcd"_s << TextRange{4, 2} << returnKey << u"- ab\n- cd"_s << TextRange{7, 0} << 1 << 0;
    // An item with no text gives up its marker, and a break takes its place: the line start at 4
    // plus one gives caret 5.
    QTest::newRow("return on an empty item ends the list")
        << u"- a\n- "_s << TextRange{6, 0} << returnKey << u"- a\n\n"_s << TextRange{5, 0} << 1 << 0;
    QTest::newRow("return on an empty numbered item in CR LF")
        << u"1. a\r\n2. "_s << TextRange{9, 0} << returnKey << u"1. a\r\n\r\n"_s << TextRange{8, 0} << 1 << 0;
    // What counts is the line up to the selection, here an indented marker with no text, so the
    // item is treated as empty although y follows. Indent, marker and the selected x go, and y
    // moves to the next line.
    QTest::newRow("return on an empty item replaces the selection")
        << u"  * xy"_s << TextRange{4, 1} << returnKey << u"\ny"_s << TextRange{1, 0} << 1 << 0;
    // The byte order mark must neither hide the list marker nor be copied into the new line as
    // indentation.
    QTest::newRow("return continues an item on the first line after a byte order mark")
        << u"\uFEFF- a"_s << TextRange{4, 0} << returnKey << u"\uFEFF- a\n- "_s << TextRange{7, 0} << 1 << 0;
    QTest::newRow("return on a plain line")
        << u"plain"_s << TextRange{5, 0} << returnKey << u"plain\n"_s << TextRange{6, 0} << 1 << 0;
    // A hyphen needs a space after it to count as a list marker; otherwise Return just breaks the
    // line.
    QTest::newRow("return after a marker without a space")
        << u"-x"_s << TextRange{2, 0} << returnKey << u"-x\n"_s << TextRange{3, 0} << 1 << 0;

    // Tab and Shift-Tab.
    QTest::newRow("tab without a selection inserts two spaces")
        << u"ab"_s << TextRange{1, 0} << tab << u"a  b"_s << TextRange{3, 0} << 1 << 0;
    QTest::newRow("tab indents three selected lines")
        << u"one\ntwo\nthree"_s << TextRange{0, 13} << tab << u"  one\n  two\n  three"_s << TextRange{0, 19} << 1 << 0;
    // The selection starts inside "one" and ends inside "three", at 9, yet whole lines are
    // indented. Afterwards it covers those lines with the last break: 6 + 6 + 8 = 20.
    QTest::newRow("tab indents the whole lines of a partial selection")
        << u"one\ntwo\nthree\nfour"_s << TextRange{1, 8} << tab << u"  one\n  two\n  three\nfour"_s << TextRange{0, 20}
        << 1 << 0;
    // The selection ends at 4, the very start of the line with c. No character of that line is
    // selected, so it is left alone.
    QTest::newRow("tab stops before the line after a final break")
        << u"a\nb\nc"_s << TextRange{0, 4} << tab << u"  a\n  b\nc"_s << TextRange{0, 8} << 1 << 0;
    QTest::newRow("tab indents empty lines too")
        << u"a\n\nb"_s << TextRange{0, 4} << tab << u"  a\n  \n  b"_s << TextRange{0, 10} << 1 << 0;
    QTest::newRow("tab keeps CR LF breaks")
        << u"a\r\nb\r\nc"_s << TextRange{0, 6} << tab << u"  a\r\n  b\r\nc"_s << TextRange{0, 10} << 1 << 0;
    // Each break is kept as it was, and a lone CR also ends a line. The new lines take 5 + 4 + 4 +
    // 4 = 17 characters with their breaks.
    QTest::newRow("tab keeps mixed line breaks")
        << u"a\r\nb\nc\rd\n"_s << TextRange{0, 8} << tab << u"  a\r\n  b\n  c\r  d\n"_s << TextRange{0, 17} << 1 << 0;
    // A line loses up to two leading spaces or one tab: the single space before b goes, d has
    // nothing to lose, and one of the three spaces before e remains.
    QTest::newRow("shift-tab outdents several lines") << u"  a\n b\n\tc\nd\n   e"_s << TextRange{0, 16} << backtab
                                                      << u"a\nb\nc\nd\n e"_s << TextRange{0, 10} << 1 << 0;
    QTest::newRow("shift-tab in a CR LF text")
        << u"  a\r\n\tb\r\nc"_s << TextRange{2, 5} << backtab << u"a\r\nb\r\nc"_s << TextRange{0, 6} << 1 << 0;
    // The caret becomes a selection of the whole outdented line with its break, from 2 for three
    // characters.
    QTest::newRow("shift-tab without a selection outdents the line")
        << u"x\n   a\ny"_s << TextRange{4, 0} << backtab << u"x\n a\ny"_s << TextRange{2, 3} << 1 << 0;
    QTest::newRow("shift-tab on the first line after a byte order mark")
        << u"\uFEFF  a\nb"_s << TextRange{3, 0} << backtab << u"\uFEFFa\nb"_s << TextRange{1, 2} << 1 << 0;
    // With no leading space or tab the text is not touched, so no undo step may appear; hence the
    // 0.
    QTest::newRow("shift-tab with nothing to outdent only selects")
        << u"a\nb"_s << TextRange{0, 3} << backtab << u"a\nb"_s << TextRange{0, 3} << 0 << 0;
    QTest::newRow("shift-tab on an empty last line adds no break")
        << u"a\n"_s << TextRange{2, 0} << backtab << u"a\n"_s << TextRange{2, 0} << 0 << 0;

    // Escape.
    QTest::newRow("escape clears the suggestions")
        << u"text"_s << TextRange{2, 0} << int(Qt::Key_Escape) << u"text"_s << TextRange{2, 0} << 0 << 1;
}

void TestFormattingCommands::editingKey()
{
    QFETCH(QString, content);
    QFETCH(TextRange, selection);
    QFETCH(int, key);
    QFETCH(QString, expected);
    QFETCH(TextRange, expectedSelection);
    QFETCH(int, undoSteps);
    QFETCH(int, suggestionClears);

    CountingSource source;
    // Installed before the pane is built, so the count also covers its construction: the Return
    // and Tab rows expect 0 from start to end.
    AutocompleteSource::setShared(&source);
    SinglePane pane(content);
    EditorTextView* view = pane.view();
    view->setSelectedRange(selection);
    QCOMPARE(view->selectedRange(), selection);

    // Qt reports Shift-Tab as its own key, Key_Backtab, with the Shift modifier still set, so the
    // simulated event carries both.
    QTest::keyClick(view, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);

    QCOMPARE(view->documentText(), expected);
    QCOMPARE(pane.document->content(), expected);
    QCOMPARE(view->selectedRange(), expectedSelection);
    QCOMPARE(source.clears, suggestionClears);

    // Checking before each undo and again after the loop pins the number of steps exactly. In rows
    // with 0 the loop is skipped and the key must have left nothing to undo.
    for (int i = 0; i < undoSteps; ++i) {
        QVERIFY(view->document()->isUndoAvailable());
        view->undo();
    }
    QVERIFY(!view->document()->isUndoAvailable());
    QCOMPARE(view->documentText(), content);
    QCOMPARE(pane.document->content(), content);
    AutocompleteSource::setShared(nullptr);
}

QUILLMERE_TEST_MAIN(TestFormattingCommands)
} // namespace tst_formattingcommands
#include "tst_formattingcommands.moc"
