// Edits that reach over the cuts of a long line (soft breaks, which the file never sees)
// and over line breaks. QTextDocument reports an edit block (a formatting command,
// Replace All, their undo and redo) as one change from its first edit to its last, cuts
// and line breaks between included. Whatever the shape of the edits, what a save
// writes is the file's text with exactly those edits made, byte for byte: a cut no edit
// took out stays nothing, a line break keeps its kind, and a line break an edit puts in
// is the note's own.

#include <QTest>

#include <QClipboard>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/findcontroller.h"
#include "editor/texteditcoordinator.h"
#include "editor/texteditview.h"
#include "editorpane.h"
#include "foundation/commandbus.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_keptbreaks {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype width = EditorTextMapping::softBreakWidth;

// A line without a break, its letters varied.
QString longLine(qsizetype length)
{
    QString line(length, u'a');
    for (qsizetype i = 0; i < length; ++i)
        line[i] = QChar(u'a' + int(i % 23));
    return line;
}

// Whether the widget holds the mapping's editor text, block for block.
bool widgetFollowsMapping(const EditorTextView* view)
{
    return view->document()->blockCount() == view->mapping().breaks().size() + 1
        && view->document()->toRawText() == view->mapping().editorText();
}

// A note around its long line: what stands before and after it, and the line break
// that lines put in take (the most common one of the note, LF without any).
struct Form {
    const char* name;
    QString head;
    QString tail;
    QString lineBreak;
};

QList<Form> forms()
{
    return {
        {"one line", {}, {}, u"\n"_s},
        {"LF", u"# Note\n"_s, u"\nend\n"_s, u"\n"_s},
        {"CR LF", u"# Note\r\n"_s, u"\r\nend\r\n"_s, u"\r\n"_s},
        {"byte order mark, one line", u"\uFEFF"_s, {}, u"\n"_s},
        {"byte order mark, CR LF", u"\uFEFF# Note\r\n"_s, u"\r\nend"_s, u"\r\n"_s},
        // A CR LF line in an LF note: its break is not the one new lines take.
        {"mixed", u"# Note\r\n"_s, u"\nmiddle\nend\n"_s, u"\n"_s},
    };
}

QString withLineBreak(QString text, const QString& lineBreak)
{
    return text.replace(u"\n"_s, lineBreak);
}

// One edit of a block: editor positions before the block, and the same in the file.
struct Edit {
    int from = 0;
    int to = 0;
    qsizetype documentFrom = 0;
    qsizetype documentTo = 0;
    QString text; // '\n' for a line break
};

} // namespace

class TestKeptBreaks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void randomEditBlocksMatchThePlainText_data();
    void randomEditBlocksMatchThePlainText();
    void commandsAcrossACut_data();
    void commandsAcrossACut();
};

void TestKeptBreaks::randomEditBlocksMatchThePlainText_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<bool>("mixed");
    QTest::addColumn<quint32>("seed");
    quint32 seed = 20270104;
    for (const Form& form : forms()) {
        // Two long lines, cut three and two times, with a short one between where the
        // note has line breaks.
        const bool oneLine = form.tail.isEmpty() && !form.head.contains(u'\n');
        const QString between = oneLine ? QString() : form.lineBreak + u"short"_s + form.lineBreak;
        const QString content = form.head + longLine(3 * width + 700) + between + longLine(2 * width + 300) + form.tail;
        QTest::newRow(form.name) << content << form.lineBreak << (form.name == "mixed"_L1) << seed++;
    }
}

// Blocks of several edits, on both sides of cuts and right beside them, through the
// text widget as the program makes them (one edit block, the last edit first), and the
// same edits on the file's text as a plain string: the text a save writes is that
// string after every block, and after every undo and redo of blocks.
void TestKeptBreaks::randomEditBlocksMatchThePlainText()
{
    QFETCH(QString, content);
    QFETCH(QString, lineBreak);
    QFETCH(bool, mixed);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    Pane pane(content);
    EditorTextView* view = pane.view();
    view->finishLoadingText();
    QVERIFY(view->mapping().softBreakCount() >= 4);

    // The texts after each block; `current` is the one shown.
    QList<QString> history{content};
    qsizetype current = 0;
    const auto check = [&](const char* what, int step) {
        const QString& expected = history.at(current);
        if (pane.saved() != expected.toUtf8() || view->documentText() != expected || !widgetFollowsMapping(view)) {
            qWarning() << what << "at step" << step << "left a text other than the file's with its edits";
            return false;
        }
        return true;
    };

    const QStringList insertions{u"*"_s, u"**"_s, u"ab"_s, u"\n"_s, u"x\ny"_s, u"["_s, u"](url)"_s, u"```\n"_s, {}};
    for (int step = 0; step < 60; ++step) {
        const QString text = history.at(current);
        const EditorTextMapping& mapping = view->mapping();
        const int length = int(mapping.editorLength());
        QList<int> cuts;
        for (qsizetype i = 0; i < mapping.breaks().size(); ++i)
            if (mapping.breaks().at(i) == EditorTextMapping::Break::soft)
                cuts.append(int(mapping.separatorOffset(i)));
        if (cuts.isEmpty()) // edits took them all out
            cuts.append(int(random.bounded(length + 1)));

        // Two to five edits, most of them beside a cut or a few hundred units from one,
        // none overlapping another.
        const QString editorText = view->document()->toRawText();
        QList<Edit> edits;
        const int count = 2 + int(random.bounded(4));
        for (int k = 0; k < count * 3 && edits.size() < count; ++k) {
            int at;
            const int cut = cuts.at(random.bounded(int(cuts.size())));
            switch (random.bounded(4)) {
            case 0: at = cut + int(random.bounded(2)); break; // right before or after it
            case 1: at = cut - int(random.bounded(300)); break;
            case 2: at = cut + 1 + int(random.bounded(300)); break;
            default: at = int(random.bounded(length + 1)); break;
            }
            at = std::clamp(at, 0, length);
            const int to = std::min(length, at + (random.bounded(3) == 0 ? int(random.bounded(5)) : 0));
            Edit edit{at, to, view->toDocumentOffset(at), view->toDocumentOffset(to),
                      insertions.at(random.bounded(int(insertions.size())))};
            // A line break taken out where another is put in takes its kind (lines
            // rewritten one for one keep theirs): in a note of two kinds of line breaks
            // the blocks leave line breaks in place.
            const QStringView removed =
                QStringView(text).sliced(edit.documentFrom, edit.documentTo - edit.documentFrom);
            if (mixed && (removed.contains(u'\n') || removed.contains(u'\r')))
                continue;
            // An edit of a block that empties a block and takes out the separator that
            // ends it, the separator before it staying, looks to QTextDocument as if it
            // took out that one instead (it drops the empty block): among separators
            // with nothing between, which one went is not known.
            const bool opensBlock = edit.from > 0 && editorText.at(edit.from - 1) == EditorTextMapping::blockSeparator;
            if (opensBlock
                && QStringView(editorText)
                       .sliced(edit.from, edit.to - edit.from)
                       .contains(EditorTextMapping::blockSeparator))
                continue;
            if (edit.from == edit.to && edit.text.isEmpty())
                edit.text = u"z"_s;
            const bool overlaps = std::any_of(edits.cbegin(), edits.cend(), [&](const Edit& other) {
                return edit.from <= other.to && other.from <= edit.to;
            });
            if (!overlaps)
                edits.append(edit);
        }
        if (edits.isEmpty())
            continue;
        std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from > b.from; });

        // The plain text, the last edit first: each leaves the offsets before it.
        QString expected = text;
        for (const Edit& edit : std::as_const(edits))
            expected.replace(edit.documentFrom, edit.documentTo - edit.documentFrom,
                             withLineBreak(edit.text, lineBreak));
        // The widget, one edit block.
        QTextCursor cursor(view->document());
        cursor.beginEditBlock();
        for (const Edit& edit : std::as_const(edits)) {
            cursor.setPosition(edit.from);
            cursor.setPosition(edit.to, QTextCursor::KeepAnchor);
            if (edit.text.isEmpty())
                cursor.removeSelectedText();
            else
                cursor.insertText(QString(edit.text).replace(u'\n', EditorTextMapping::blockSeparator));
        }
        cursor.endEditBlock();
        history.resize(current + 1);
        history.append(expected);
        ++current;
        QVERIFY(check("an edit block", step));

        // Now and then the block is undone and made again, or two are undone.
        switch (random.bounded(4)) {
        case 0:
            view->undo();
            --current;
            QVERIFY(check("an undo", step));
            view->redo();
            ++current;
            QVERIFY(check("a redo", step));
            break;
        case 1:
            if (current >= 2) {
                view->undo();
                view->undo();
                current -= 2;
                QVERIFY(check("two undos", step));
            }
            break;
        default: break;
        }
    }

    // Undone all the way, block by block, the note is the file as it was; redone, as
    // edited.
    while (view->document()->isUndoAvailable()) {
        view->undo();
        QVERIFY(current > 0);
        --current;
        QVERIFY(check("undoing all", int(current)));
    }
    QCOMPARE(current, 0);
    QCOMPARE(pane.saved(), content.toUtf8());
    while (view->document()->isRedoAvailable()) {
        view->redo();
        ++current;
        QVERIFY(check("redoing all", int(current)));
    }
    QCOMPARE(current, history.size() - 1);
}

void TestKeptBreaks::commandsAcrossACut_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("from"); // in the long line; before it when negative (the line
    QTest::addColumn<int>("to"); // before it, where there is one)
    QTest::addColumn<QString>("text"); // of a paste, or the replacement of Replace All

    struct Row {
        const char* name;
        QString command;
        int from;
        int to;
        QString text;
    };
    const int w = int(width);
    const QList<Row> rows{
        // From the line before the long one (a line break in the change) over a cut.
        {"bold", u"applyBold"_s, -4, w + 200, {}},
        {"bold over every cut", u"applyBold"_s, 10, 4 * w + 10, {}},
        {"bold taken off", u"unwrapBold"_s, -4, w + 200, {}},
        {"italic", u"applyItalic"_s, -4, w + 200, {}},
        // The selection is a character on either side of the cut: the markers go right
        // beside it, the edit block's change is the cut and two characters.
        {"code around the cut alone", u"applyCode"_s, w - 1, w + 1, {}},
        {"code", u"applyCode"_s, w - 300, 3 * w, {}},
        {"link", u"applyLink"_s, -4, w + 200, {}},
        {"code block", u"applyCodeBlock"_s, -4, w + 200, {}},
        {"code block around the cut alone", u"applyCodeBlock"_s, w - 1, w + 1, {}},
        {"heading 1", u"applyHeading1"_s, w - 50, w + 50, {}},
        {"heading 2", u"applyHeading2"_s, w, 2 * w, {}},
        {"heading 3", u"applyHeading3"_s, -2, w + 50, {}},
        // The selection starts after a cut: the prefix goes at the start of the file's
        // line, not of the block.
        {"bullet list", u"applyBulletList"_s, w + 500, 2 * w + 10, {}},
        {"numbered list", u"applyNumberedList"_s, 2 * w + 1, 3 * w, {}},
        {"quote", u"applyQuote"_s, w, w, {}},
        {"horizontal rule", u"applyHorizontalRule"_s, w - 100, 2 * w + 100, {}},
        // "needle" stands a hundred characters before and after the first cut (closer
        // than matches that Replace All edits as one), right beside the second on both
        // sides, across the last, and on both sides of the line break before the line.
        {"replace all", u"replaceAll"_s, 0, 0, u"pin"_s},
        {"replace all with lines", u"replaceAll"_s, 0, 0, u"p\nq"_s},
        {"replace all with nothing", u"replaceAll"_s, 0, 0, {}},
        {"replace all with longer text", u"replaceAll"_s, 0, 0, u"a much longer replacement"_s},
        {"paste over the cut", u"paste"_s, w - 3, w + 3, u"pasted"_s},
        {"paste of lines over the cut", u"paste"_s, w - 3, w + 3, u"p\nq\n"_s},
        {"paste of lines at the cut", u"paste"_s, w, w, u"p\nq"_s},
        {"paste over every cut", u"paste"_s, -2, 4 * w + 2, u"one\ntwo"_s},
    };
    for (const Form& form : forms()) {
        for (const Row& row : rows) {
            QTest::addRow("%s, %s", row.name, form.name)
                << form.head << form.tail << form.lineBreak << row.command << row.from << row.to << row.text;
        }
    }
}

// Each command that edits over a cut, on a note with a line of 20,000 characters (cut
// four times) in each form, run as the program runs it; then saved, undone, redone and
// undone: the text a save writes is each time the file's text with exactly the edit
// made (or none), worked out here on the plain text.
void TestKeptBreaks::commandsAcrossACut()
{
    QFETCH(QString, head);
    QFETCH(QString, tail);
    QFETCH(QString, lineBreak);
    QFETCH(QString, command);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, text);

    QString line = longLine(20'000);
    const QString needle = u"needle"_s;
    if (command == u"replaceAll") {
        // Also on the line before and at the start of the long one: a line break between.
        head.replace(u"Note"_s, needle);
        for (const qsizetype at : {qsizetype(0), width - 100, width + 100, 2 * width - 6, 2 * width, 4 * width - 3})
            line.replace(at, needle.size(), needle);
    }
    const qsizetype lineStart = head.size();
    const qsizetype contentStart = head.startsWith(QChar(0xFEFF)) ? 1 : 0;
    const auto inFile = [&](int inLine) { return std::max(lineStart + inLine, contentStart); };
    QString content = head + line + tail;
    qsizetype selectFrom = inFile(from);
    qsizetype selectTo = inFile(to);
    QString expected = content;
    const QString inserted = withLineBreak(text, lineBreak);
    if (command == u"unwrapBold") {
        // The markers are there: bold takes them off.
        content.insert(selectTo, u"**"_s);
        content.insert(selectFrom, u"**"_s);
        selectFrom += 2;
        selectTo += 2;
        command = u"applyBold"_s;
    } else if (command == u"applyBold" || command == u"applyItalic" || command == u"applyCode") {
        const QString marker = command == u"applyBold" ? u"**"_s : command == u"applyItalic" ? u"*"_s : u"`"_s;
        expected.insert(selectTo, marker);
        expected.insert(selectFrom, marker);
    } else if (command == u"applyLink") {
        expected.insert(selectTo, u"](url)"_s);
        expected.insert(selectFrom, u"["_s);
    } else if (command == u"applyCodeBlock") {
        expected.insert(selectTo, lineBreak + u"```"_s);
        expected.insert(selectFrom, u"```"_s + lineBreak);
    } else if (command.startsWith(u"applyHeading")) {
        expected.insert(selectFrom, QString(command.back().digitValue(), u'#') + u' ');
    } else if (command == u"applyBulletList" || command == u"applyNumberedList" || command == u"applyQuote") {
        const QString prefix = command == u"applyBulletList" ? u"- "_s
            : command == u"applyNumberedList"                ? u"1. "_s
                                                             : u"> "_s;
        expected.insert(std::max(lineStart, contentStart), prefix);
    } else if (command == u"applyHorizontalRule") {
        expected.replace(selectFrom, selectTo - selectFrom, lineBreak + u"---"_s + lineBreak);
    } else if (command == u"replaceAll") {
        expected.replace(needle, inserted);
    } else if (command == u"paste") {
        expected.replace(selectFrom, selectTo - selectFrom, inserted);
    }
    QVERIFY(content != expected);

    Pane pane(content);
    EditorTextView* view = pane.view();
    view->setFocus();
    QCOMPARE(view->mapping().softBreakCount(), 4);
    QCOMPARE(pane.saved(), content.toUtf8());
    view->setSelectedRange(TextRange{selectFrom, selectTo - selectFrom});
    QCOMPARE(view->selectedRange(), (TextRange{selectFrom, selectTo - selectFrom}));

    if (command == u"replaceAll") {
        FindController& find = pane.pane->coordinator()->findController();
        find.setBeep([] {});
        find.find(FindRequest{needle, text, false, false, false, FindRequest::Direction::replaceAll});
    } else if (command == u"paste") {
        QGuiApplication::clipboard()->setText(text);
        view->paste();
    } else {
        CommandBus::shared().post(command, view);
    }
    QCOMPARE(pane.saved(), expected.toUtf8());
    QCOMPARE(view->documentText().toUtf8(), expected.toUtf8());
    QVERIFY(widgetFollowsMapping(view));

    // Back and forth, as the menu's Undo and Redo run it: one step for a command (a
    // paste over a cut takes the selection out in a step of its own first).
    const int steps = command == u"paste" && selectTo > selectFrom ? 2 : 1;
    const auto post = [&](const QString& name) {
        for (int i = 0; i < steps; ++i)
            CommandBus::shared().post(name, view);
    };
    post(u"applyUndo"_s);
    QCOMPARE(pane.saved(), content.toUtf8());
    QVERIFY(!view->document()->isUndoAvailable());
    QVERIFY(widgetFollowsMapping(view));
    post(u"applyRedo"_s);
    QCOMPARE(pane.saved(), expected.toUtf8());
    post(u"applyUndo"_s);
    QCOMPARE(pane.saved(), content.toUtf8());
    QCOMPARE(view->mapping().softBreakCount(), 4);
    QVERIFY(widgetFollowsMapping(view));
}

QUILLMERE_TEST_MAIN(TestKeptBreaks)
} // namespace tst_keptbreaks
#include "tst_keptbreaks.moc"
