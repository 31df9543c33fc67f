#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "editor/chunkedtext.h"
#include "editor/editortextmapping.h"
#include "editor/offsetlist.h"

using namespace Qt::StringLiterals;
using Break = EditorTextMapping::Break;
using Style = EditorTextMapping::Style;

Q_DECLARE_METATYPE(EditorTextMapping::Break)
Q_DECLARE_METATYPE(EditorTextMapping::Style)

namespace {

// Editor texts in the tables write the block separator U+2029 as "¶".
QString editorForm(const QString& readable)
{
    QString text = readable;
    text.replace(u'\u00B6', EditorTextMapping::blockSeparator);
    return text;
}

} // namespace

class TestEditorTextMapping : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void throughQTextDocument_data() { roundTrip_data(); }
    void throughQTextDocument();
    void offsets_data();
    void offsets();
    void offsetsAreConsistent_data() { roundTrip_data(); }
    void offsetsAreConsistent();
    void edits_data();
    void edits();
    void textPutBackGetsItsBreaksBack_data();
    void textPutBackGetsItsBreaksBack();
    void randomEditsNeverMergeLines();
    void incrementalEditsMatchWholeTexts();
    void incrementalEditsOfSharedTexts();
    void incrementalEditsReadLazily();
    void chunkedTextMatchesFlatText();
    void offsetListMatchesFlatList();
    void mergedChanges();
    void lineFeedTextKeepsOffsets();
    void softBreaksRoundTrip_data();
    void softBreaksRoundTrip();
    void editsAtSoftBreaks();
    void emptiedBlocksNeverJoinCrAndLf();
    void randomEditsAroundSoftBreaks();
    void softBreaksCutALineAnEditBrings_data();
    void softBreaksCutALineAnEditBrings();
};

void TestEditorTextMapping::roundTrip_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<Style>("style");
    QTest::addColumn<Break>("newLineBreak");
    QTest::addColumn<int>("breakCount");

    QTest::newRow("empty") << u""_s << u""_s << Style::none << Break::lf << 0;
    QTest::newRow("no break") << u"plain words"_s << u"plain words"_s << Style::none << Break::lf << 0;
    QTest::newRow("LF") << u"a\nb\n"_s << u"a¶b¶"_s << Style::lf << Break::lf << 2;
    QTest::newRow("CR LF") << u"# Title\r\n\r\nText\r\n"_s << u"# Title¶¶Text¶"_s << Style::crlf << Break::crlf << 3;
    QTest::newRow("CR") << u"a\rb\rc"_s << u"a¶b¶c"_s << Style::cr << Break::cr << 2;
    QTest::newRow("U+2028") << u"a\u2028b"_s << u"a¶b"_s << Style::lineSeparator << Break::lineSeparator << 1;
    QTest::newRow("U+2029") << u"a\u2029b"_s << u"a¶b"_s << Style::paragraphSeparator << Break::paragraphSeparator << 1;
    QTest::newRow("NEL") << u"a\u0085b"_s << u"a¶b"_s << Style::nextLine << Break::nextLine << 1;
    QTest::newRow("mixed, equally common")
        << u"a\nb\r\nc\rd\u2028e"_s << u"a¶b¶c¶d¶e"_s << Style::mixed << Break::lf << 4;
    QTest::newRow("mixed, mostly CR LF") << u"a\r\nb\r\nc\nd"_s << u"a¶b¶c¶d"_s << Style::mixed << Break::crlf << 3;
    QTest::newRow("NBSP") << u"a\u00A0b\r\n\u00A0"_s << u"a\u00A0b¶\u00A0"_s << Style::crlf << Break::crlf << 1;
    QTest::newRow("trailing break") << u"x\r\n"_s << u"x¶"_s << Style::crlf << Break::crlf << 1;
    QTest::newRow("only breaks") << u"\r\n\r\n\n"_s << u"¶¶¶"_s << Style::mixed << Break::crlf << 3;
    QTest::newRow("CR then CR LF") << u"\r\r\n"_s << u"¶¶"_s << Style::mixed << Break::cr << 2;
    QTest::newRow("frame markers") << u"a\uFDD0b\uFDD1c\nd"_s << u"a¶b¶c¶d"_s << Style::lf << Break::lf << 3;
    QTest::newRow("byte order mark") << u"\uFEFF# T\r\nx"_s << u"# T¶x"_s << Style::crlf << Break::crlf << 1;
    QTest::newRow("emoji around CR LF") << u"😀\r\n😀"_s << u"😀¶😀"_s << Style::crlf << Break::crlf << 1;
    QTest::newRow("tab, VT, FF stay") << u"a\tb\u000Bc\u000Cd"_s << u"a\tb\u000Bc\u000Cd"_s << Style::none << Break::lf
                                      << 0;
}

void TestEditorTextMapping::roundTrip()
{
    QFETCH(QString, document);
    QFETCH(QString, editor);
    QFETCH(Style, style);
    QFETCH(Break, newLineBreak);
    QFETCH(int, breakCount);

    EditorTextMapping mapping(document);
    QCOMPARE(mapping.documentText(), document);
    QCOMPARE(mapping.editorText(), editorForm(editor));
    QCOMPARE(mapping.style(), style);
    QCOMPARE(mapping.newLineBreak(), newLineBreak);
    QCOMPARE(mapping.breaks().size(), breakCount);
    // Handing back the same editor text changes nothing.
    QCOMPARE(mapping.setEditorText(mapping.editorText()), document);
    QCOMPARE(mapping.setEditorText(QString(mapping.editorText()), 0), document);
    // A fresh copy of the editor text (no shared data) maps back byte for byte too.
    const QString copy(mapping.editorText().constData(), mapping.editorText().size());
    QCOMPARE(mapping.setEditorText(copy).toUtf8(), document.toUtf8());
}

void TestEditorTextMapping::throughQTextDocument()
{
    QFETCH(QString, document);

    EditorTextMapping mapping(document);
    QTextDocument text;
    QTextCursor(&text).insertText(mapping.editorText());
    const QString raw = text.toRawText();
    QCOMPARE(raw, mapping.editorText());
    QCOMPARE(text.blockCount(), mapping.breaks().size() + 1);
    QCOMPARE(mapping.setEditorText(raw), document);
}

void TestEditorTextMapping::offsets_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<qsizetype>("editorOffset");
    QTest::addColumn<qsizetype>("documentOffset");

    QTest::newRow("start") << u"a\r\nb"_s << qsizetype(0) << qsizetype(0);
    QTest::newRow("before CR LF") << u"a\r\nb"_s << qsizetype(1) << qsizetype(1);
    QTest::newRow("after CR LF") << u"a\r\nb"_s << qsizetype(2) << qsizetype(3);
    QTest::newRow("end after CR LF") << u"a\r\nb"_s << qsizetype(3) << qsizetype(4);
    QTest::newRow("second CR LF") << u"a\r\nb\r\nc"_s << qsizetype(4) << qsizetype(6);
    QTest::newRow("LF is one unit") << u"a\nb\r\nc"_s << qsizetype(4) << qsizetype(5);
    QTest::newRow("CR is one unit") << u"a\rb"_s << qsizetype(2) << qsizetype(2);
    QTest::newRow("trailing CR LF") << u"x\r\n"_s << qsizetype(2) << qsizetype(3);
    QTest::newRow("emoji") << u"😀\r\n😀"_s << qsizetype(5) << qsizetype(6);
    QTest::newRow("after a byte order mark") << u"\uFEFFa\r\nb"_s << qsizetype(0) << qsizetype(1);
    QTest::newRow("CR LF after a byte order mark") << u"\uFEFFa\r\nb"_s << qsizetype(2) << qsizetype(4);
}

void TestEditorTextMapping::offsets()
{
    QFETCH(QString, document);
    QFETCH(qsizetype, editorOffset);
    QFETCH(qsizetype, documentOffset);

    const EditorTextMapping mapping(document);
    QCOMPARE(mapping.toDocumentOffset(editorOffset), documentOffset);
    QCOMPARE(mapping.toEditorOffset(documentOffset), editorOffset);
}

void TestEditorTextMapping::offsetsAreConsistent()
{
    QFETCH(QString, document);

    const EditorTextMapping mapping(document);
    for (qsizetype e = 0; e <= mapping.editorText().size(); ++e)
        QCOMPARE(mapping.toEditorOffset(mapping.toDocumentOffset(e)), e);
    // The editor text starts after a leading byte order mark.
    const qsizetype mark = document.startsWith(QChar(0xFEFF)) ? 1 : 0;
    for (qsizetype d = 0; d <= document.size(); ++d) {
        const qsizetype e = mapping.toEditorOffset(d);
        const bool insideCrLf = d > 0 && d < document.size() && document[d - 1] == u'\r' && document[d] == u'\n';
        QCOMPARE(mapping.toDocumentOffset(e), insideCrLf ? d - 1 : std::max(d, mark));
    }
    // Out of range offsets are clamped.
    QCOMPARE(mapping.toDocumentOffset(-5), mark);
    QCOMPARE(mapping.toDocumentOffset(mapping.editorText().size() + 9), document.size());
    QCOMPARE(mapping.toEditorOffset(document.size() + 9), mapping.editorText().size());
}

void TestEditorTextMapping::edits_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("expected");

    QTest::newRow("type at the end of a CR LF line") << u"a\r\nb"_s << 1 << 0 << u"x"_s << u"ax\r\nb"_s;
    QTest::newRow("Return at the end of a CR LF line") << u"a\r\nb"_s << 1 << 0 << u"¶"_s << u"a\r\n\r\nb"_s;
    QTest::newRow("Return at the end of the text") << u"a\r\nb"_s << 3 << 0 << u"¶"_s << u"a\r\nb\r\n"_s;
    QTest::newRow("Return at the start of a line") << u"a\r\nb"_s << 2 << 0 << u"¶"_s << u"a\r\n\r\nb"_s;
    QTest::newRow("Return in an LF text") << u"a\nb"_s << 1 << 0 << u"¶"_s << u"a\n\nb"_s;
    QTest::newRow("Return in a CR text") << u"a\rb"_s << 3 << 0 << u"¶"_s << u"a\rb\r"_s;
    QTest::newRow("Return in an empty text") << u""_s << 0 << 0 << u"¶"_s << u"\n"_s;
    QTest::newRow("join CR LF lines") << u"a\r\nb"_s << 1 << 1 << u""_s << u"ab"_s;
    QTest::newRow("delete the first of two breaks") << u"a\r\n\nb"_s << 1 << 1 << u""_s << u"a\nb"_s;
    QTest::newRow("delete the second of two breaks") << u"a\r\n\nb"_s << 2 << 1 << u""_s << u"a\r\nb"_s;
    QTest::newRow("type in a mixed text") << u"a\nb\r\nc\rd"_s << 4 << 0 << u"x"_s << u"a\nb\r\nxc\rd"_s;
    QTest::newRow("Return in a mixed text") << u"a\nb\r\nc\rd"_s << 3 << 0 << u"¶"_s << u"a\nb\n\r\nc\rd"_s;
    QTest::newRow("paste lines into a CR LF text") << u"a\r\nb"_s << 1 << 0 << u"¶x¶y"_s << u"a\r\nx\r\ny\r\nb"_s;
    QTest::newRow("replace everything") << u"a\r\nb\r\nc"_s << 0 << 5 << u"z¶w"_s << u"z\r\nw"_s;
    QTest::newRow("NBSP typed") << u"a\r\nb"_s << 3 << 0 << u"\u00A0"_s << u"a\r\nb\u00A0"_s;
    QTest::newRow("edit beside U+2028") << u"a\u2028b\nc"_s << 2 << 1 << u"B"_s << u"a\u2028B\nc"_s;
    QTest::newRow("new LF after a CR line") << u"a\rb\nc\n"_s << 2 << 0 << u"¶"_s << u"a\r\r\nb\nc\n"_s;
    QTest::newRow("lines rewritten one for one keep their breaks")
        << u"a\r\nb\nc\rd"_s << 0 << 7 << u"A¶B¶C¶D"_s << u"A\r\nB\nC\rD"_s;
    QTest::newRow("a line added takes the common break")
        << u"a\r\nb\nc\n"_s << 0 << 3 << u"A¶x¶B"_s << u"A\nx\nB\nc\n"_s;
    QTest::newRow("CR and LF lines brought together") << u"a\rx\nb"_s << 2 << 1 << u""_s << u"a\r\r\nb"_s;
}

void TestEditorTextMapping::edits()
{
    QFETCH(QString, document);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(QString, expected);

    EditorTextMapping mapping(document);
    QString editor = mapping.editorText();
    editor.replace(position, removed, editorForm(inserted));
    QCOMPARE(mapping.setEditorText(editor, position, position + editorForm(inserted).size()), expected);
    QCOMPARE(mapping.documentText(), expected);
    QCOMPARE(mapping.editorText(), editor);
    // The document text reads back as the same lines.
    QCOMPARE(EditorTextMapping(expected).editorText(), editor);

    // The same edit taken in alone.
    EditorTextMapping incremental(document);
    const auto edit = incremental.replaceEditorText(position, removed, editorForm(inserted));
    QVERIFY(edit);
    QCOMPARE(incremental.documentText(), expected);
    QCOMPARE(incremental.editorText(), editor);
    QString spliced = document;
    spliced.replace(edit->change.position, edit->change.removed, edit->text);
    QCOMPARE(spliced, expected);
    QCOMPARE(edit->text.size(), edit->change.added);
}

void TestEditorTextMapping::textPutBackGetsItsBreaksBack_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("position"); // where the text is taken out
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("putBackAt");
    QTest::addColumn<QString>("expected"); // once it is put back

    // Taken out and put back where it was, as an undo does: the breaks it held come back.
    QTest::newRow("CR LF line of a mixed note") << u"a\r\nb\nc\n"_s << 1 << 2 << 1 << u"a\r\nb\nc\n"_s;
    QTest::newRow("lone CR at the end of a CR LF note") << u"a\r\nb\r\nc\r"_s << 5 << 1 << 5
                                                        << u"a\r\nb\r\nc\r"_s;
    QTest::newRow("several lines of several breaks") << u"x\ra\r\nb\nc\nd\n"_s << 1 << 6 << 1
                                                     << u"x\ra\r\nb\nc\nd\n"_s;
    // Put back elsewhere, the lines are new ones and take the common break.
    QTest::newRow("put back elsewhere") << u"a\r\nb\nc\n"_s << 1 << 2 << 4 << u"a\nc\n\nb"_s;
}

void TestEditorTextMapping::textPutBackGetsItsBreaksBack()
{
    QFETCH(QString, document);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(int, putBackAt);
    QFETCH(QString, expected);

    EditorTextMapping incremental(document);
    EditorTextMapping whole(document);
    const QString taken = incremental.editorTextSlice(position, removed);
    QVERIFY(incremental.replaceEditorText(position, removed, u""_s));
    QString editor = whole.editorText();
    editor.remove(position, removed);
    whole.setEditorText(editor, position, position);
    QVERIFY(incremental.replaceEditorText(putBackAt, 0, taken));
    editor.insert(putBackAt, taken);
    QCOMPARE(whole.setEditorText(editor, putBackAt, putBackAt + taken.size()).toUtf8(), expected.toUtf8());
    QCOMPARE(incremental.documentText().toUtf8(), expected.toUtf8());
}

void TestEditorTextMapping::randomEditsNeverMergeLines()
{
    QRandomGenerator random(20240611);
    const QStringList pieces{u"a"_s, u"bc"_s, u"\n"_s, u"\r\n"_s, u"\r"_s, u"\u2028"_s, u"\u00A0"_s, u"😀"_s};
    const QStringList insertions{u"x"_s, u"¶"_s, u"¶¶"_s, u""_s, u"y¶z"_s};
    for (int round = 0; round < 300; ++round) {
        QString document;
        const int count = random.bounded(12);
        for (int i = 0; i < count; ++i)
            document += pieces[random.bounded(int(pieces.size()))];
        EditorTextMapping mapping(document);
        for (int step = 0; step < 8; ++step) {
            QString editor = mapping.editorText();
            const int position = random.bounded(int(editor.size()) + 1);
            const int removed = random.bounded(int(editor.size()) - position + 1);
            editor.replace(position, removed, editorForm(insertions[random.bounded(int(insertions.size()))]));
            const QString mapped = mapping.setEditorText(editor, position);
            QCOMPARE(EditorTextMapping(mapped).editorText(), editor);
            for (qsizetype e = 0; e <= editor.size(); ++e)
                QCOMPARE(mapping.toEditorOffset(mapping.toDocumentOffset(e)), e);
        }
    }
}

namespace {

// Everything a mapping holds, for comparing two.
void compareMappings(const EditorTextMapping& actual, const EditorTextMapping& expected)
{
    QCOMPARE(actual.editorText(), expected.editorText());
    QCOMPARE(actual.documentText().toUtf8(), expected.documentText().toUtf8());
    QCOMPARE(actual.documentLength(), expected.documentText().size());
    QCOMPARE(actual.breaks(), expected.breaks());
    QCOMPARE(actual.separatorOffsets(), expected.separatorOffsets());
    QCOMPARE(actual.frameMarkerCount(), expected.frameMarkerCount());
    QCOMPARE(actual.inlineLineBreakCount(), expected.inlineLineBreakCount());
    QCOMPARE(actual.newLineBreak(), expected.newLineBreak());
    QCOMPARE(actual.style(), expected.style());
    for (qsizetype e = 0; e <= expected.editorText().size(); ++e)
        QCOMPARE(actual.toDocumentOffset(e), expected.toDocumentOffset(e));
    for (qsizetype d = 0; d <= expected.documentText().size(); ++d)
        QCOMPARE(actual.toEditorOffset(d), expected.toEditorOffset(d));
}

QString randomText(QRandomGenerator& random, const QStringList& pieces, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += pieces[random.bounded(int(pieces.size()))];
    return text;
}

} // namespace

void TestEditorTextMapping::incrementalEditsMatchWholeTexts()
{
    // Runs of equal characters and separators make the unchanged start and end of an
    // edit reach into it, and overlap.
    QRandomGenerator random(20240612);
    const QStringList pieces{u"a"_s,      u"a"_s,      u"bc"_s,     u"\n"_s,     u"\n"_s,
                             u"\r\n"_s,   u"\r"_s,     u"\u2028"_s, u"\u2029"_s, u"\u0085"_s,
                             u"\uFDD0"_s, u"\uFDD1"_s, u"\u00A0"_s, u"😀"_s,      u" "_s};
    const QStringList insertions{u"a"_s,      u"¶"_s,       u"¶¶"_s,      u""_s,   u"a¶a"_s,
                                 u"\u2028"_s, u"\u0085x"_s, u"¶\u00A0"_s, u"aa"_s, u"😀"_s};
    for (int round = 0; round < 400; ++round) {
        const QString document = randomText(random, pieces, random.bounded(16));
        EditorTextMapping whole(document);
        EditorTextMapping incremental(document);
        for (int step = 0; step < 12; ++step) {
            const QString before = incremental.documentText();
            const QString oldEditor = whole.editorText();
            QString editor = oldEditor;
            const int position = random.bounded(int(editor.size()) + 1);
            const int removed = random.bounded(std::min(int(editor.size()) - position, 4) + 1);
            const QString inserted = editorForm(insertions[random.bounded(int(insertions.size()))]);
            editor.replace(position, removed, inserted);

            const auto edit = incremental.replaceEditorText(position, removed, inserted);
            const QString expected = whole.setEditorText(editor, position, position + inserted.size());
            compareMappings(incremental, whole);
            QCOMPARE(bool(edit), editor != oldEditor);
            if (!edit) {
                QCOMPARE(expected, before);
                continue;
            }
            QString spliced = before;
            spliced.replace(edit->change.position, edit->change.removed, edit->text);
            QCOMPARE(spliced.toUtf8(), expected.toUtf8());
            QCOMPARE(edit->text.size(), edit->change.added);
        }
    }
}

void TestEditorTextMapping::incrementalEditsOfSharedTexts()
{
    // A document text that someone else holds too is let go, never changed under them,
    // and built again when asked for; an adopted equal text is shared instead.
    const QString document = u"one\r\ntwo\r\nthree"_s;
    EditorTextMapping mapping(document);
    const QString held = mapping.documentText();
    const auto edit = mapping.replaceEditorText(3, 0, editorForm(u"¶x"_s));
    QVERIFY(edit);
    QCOMPARE(held, document);
    QCOMPARE(mapping.documentLength(), document.size() + 3);
    QString stored = held;
    stored.replace(edit->change.position, edit->change.removed, edit->text);
    QCOMPARE(stored, u"one\r\nx\r\ntwo\r\nthree"_s);
    mapping.adoptDocumentText(stored);
    QVERIFY(mapping.documentText().constData() == stored.constData());
    QCOMPARE(mapping.documentText(), stored);
    // A text of another length is not taken.
    mapping.adoptDocumentText(u"other"_s);
    QCOMPARE(mapping.documentText(), stored);

    // Without adoption the text is built from the editor text.
    const auto next = mapping.replaceEditorText(0, 1, u"O"_s);
    QVERIFY(next);
    QCOMPARE(mapping.documentText(), u"One\r\nx\r\ntwo\r\nthree"_s);
    QCOMPARE(stored, u"one\r\nx\r\ntwo\r\nthree"_s);
    // An edit that puts back what was there changes nothing.
    QVERIFY(!mapping.replaceEditorText(1, 2, u"ne"_s));
}

void TestEditorTextMapping::mergedChanges()
{
    using Change = EditorTextMapping::Change;
    QRandomGenerator random(7);
    for (int round = 0; round < 2000; ++round) {
        const QString start = randomText(random, {u"a"_s, u"b"_s, u"c"_s}, random.bounded(12));
        const auto randomChange = [&](const QString& text) {
            const qsizetype position = random.bounded(int(text.size()) + 1);
            const qsizetype removed = random.bounded(int(text.size() - position) + 1);
            return Change{position, removed, qsizetype(random.bounded(4))};
        };
        QString middle = start;
        const Change first = randomChange(middle);
        middle.replace(first.position, first.removed, QString(first.added, u'x'));
        QString end = middle;
        const Change second = randomChange(end);
        end.replace(second.position, second.removed, QString(second.added, u'y'));

        const Change merged = Change::merged(first, second, middle.size());
        QString replayed = start;
        replayed.replace(merged.position, merged.removed, end.sliced(merged.position, merged.added));
        QCOMPARE(replayed, end);
        // It covers both changes.
        QVERIFY(merged.position <= std::min(first.position, second.position));
        QVERIFY(merged.removed >= first.removed);
        QVERIFY(merged.added >= second.added);
    }
}

void TestEditorTextMapping::lineFeedTextKeepsOffsets()
{
    const EditorTextMapping mapping(u"# A\r\nb\rc\u2028d"_s);
    const QString text = EditorTextMapping::lineFeedText(mapping.editorText());
    QCOMPARE(text, u"# A\nb\nc\nd"_s);
    QCOMPARE(text.size(), mapping.editorText().size());
}

namespace {

constexpr qsizetype width = EditorTextMapping::softBreakWidth;

// A line of `length` units without a break, its letters varied.
QString longLine(qsizetype length)
{
    QString line(length, u'a');
    for (qsizetype i = 0; i < length; ++i)
        line[i] = QChar(u'a' + int(i % 23));
    return line;
}

// A text in both forms, kept here by its own rules: the editor text, and for each of
// its separators the document text it stands for ("" for a soft break) and who it is.
// Edits put in separators that stand for the given line break; the others stay.
struct TwoForms {
    QString editor;
    QList<QString> breaks;
    QList<int> ids;
    int nextId = 0;

    // The long lines of `lines`, joined by `lineBreak`, with a soft break before every
    // `width`-th unit of a line.
    TwoForms(const QStringList& lines, const QString& lineBreak)
    {
        for (qsizetype l = 0; l < lines.size(); ++l) {
            if (l > 0)
                addSeparator(lineBreak);
            for (qsizetype i = 0; i < lines[l].size(); ++i) {
                if (i > 0 && i % width == 0)
                    addSeparator(QString());
                editor.append(lines[l][i]);
            }
        }
    }
    void addSeparator(const QString& stands)
    {
        editor.append(EditorTextMapping::blockSeparator);
        breaks.append(stands);
        ids.append(nextId++);
    }
    QString document() const
    {
        QString text;
        qsizetype next = 0;
        for (const QChar c : editor) {
            if (c == EditorTextMapping::blockSeparator)
                text += breaks.at(next++);
            else
                text += c;
        }
        return text;
    }
    // Replaces `removed` editor units at `position` by `text` (editor form).
    void replace(qsizetype position, qsizetype removed, const QString& text, const QString& lineBreak)
    {
        const qsizetype first = QStringView(editor).first(position).count(EditorTextMapping::blockSeparator);
        const qsizetype out = QStringView(editor).sliced(position, removed).count(EditorTextMapping::blockSeparator);
        breaks.remove(first, out);
        ids.remove(first, out);
        for (qsizetype k = 0; k < text.count(EditorTextMapping::blockSeparator); ++k) {
            breaks.insert(first + k, lineBreak);
            ids.insert(first + k, nextId++);
        }
        editor.replace(position, removed, text);
    }
    // The separators that are soft breaks and were in `before` too, as an edit from
    // that text to this one names them.
    EditorTextMapping::KeptBreaks keptSince(const TwoForms& before) const
    {
        EditorTextMapping::KeptBreaks kept;
        qsizetype next = 0;
        for (qsizetype e = 0; e < editor.size(); ++e) {
            if (editor[e] != EditorTextMapping::blockSeparator)
                continue;
            if (breaks.at(next).isEmpty() && before.ids.contains(ids.at(next)))
                kept.append({e, Break::soft});
            ++next;
        }
        return kept;
    }
};

} // namespace

void TestEditorTextMapping::softBreaksRoundTrip_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("softBreaks");

    const QString emoji = u"😀"_s;
    QTest::newRow("short line") << longLine(100) << 0;
    QTest::newRow("exactly the width") << longLine(width) << 0;
    QTest::newRow("one past the width") << longLine(width + 1) << 1;
    QTest::newRow("long line alone") << longLine(3 * width + 5) << 3;
    QTest::newRow("long line with CR LF") << u"# T\r\n"_s + longLine(2 * width + 1) + u"\r\nend\r\n"_s << 2;
    QTest::newRow("byte order mark") << u"\uFEFF"_s + longLine(width + 7) << 1;
    QTest::newRow("surrogate pair at the cut") << longLine(width - 1) + emoji + longLine(width) << 1;
    QTest::newRow("surrogate pairs only") << emoji.repeated(width) << 1;
    QTest::newRow("several long lines") << longLine(width + 3) + u'\n' + longLine(2 * width + 3) + u"\r"_s
                                               + longLine(width * 3) << 5;
    QTest::newRow("long line then short ones") << longLine(5 * width) + u"\nb\n\nc"_s << 4;
    QTest::newRow("long line ending in CR before LF") << longLine(width + 1) + u"\r\n"_s + longLine(width + 1) << 2;
}

void TestEditorTextMapping::softBreaksRoundTrip()
{
    QFETCH(QString, document);
    QFETCH(int, softBreaks);

    EditorTextMapping mapping(document);
    QCOMPARE(mapping.softBreakCount(), softBreaks);
    QCOMPARE(mapping.documentText().toUtf8(), document.toUtf8());
    QCOMPARE(mapping.breaks().count(Break::soft), softBreaks);
    // No block is longer than the width (and a surrogate pair), none splits a pair.
    const QString& editor = mapping.editorText();
    qsizetype blockStart = 0;
    for (qsizetype i = 0; i <= editor.size(); ++i) {
        if (i < editor.size() && editor[i] != EditorTextMapping::blockSeparator)
            continue;
        QVERIFY(i - blockStart <= width + 1);
        if (i < editor.size() && i > 0 && i + 1 < editor.size())
            QVERIFY(!(editor[i - 1].isHighSurrogate() && editor[i + 1].isLowSurrogate()));
        blockStart = i + 1;
    }
    // The editor text maps back byte for byte, rebuilt or through QTextDocument.
    const QString copy(editor.constData(), editor.size());
    EditorTextMapping rebuilt(document);
    QCOMPARE(rebuilt.setEditorText(copy).toUtf8(), document.toUtf8());
    QTextDocument text;
    QTextCursor(&text).insertText(mapping.editorText());
    QCOMPARE(text.blockCount(), mapping.breaks().size() + 1);
    QCOMPARE(mapping.setEditorText(text.toRawText()).toUtf8(), document.toUtf8());
    QCOMPARE(mapping.softBreakCount(), softBreaks);

    // Offsets: both sides of a soft break are the same document offset; every document
    // offset maps to an editor offset that maps back to it.
    const qsizetype mark = document.startsWith(QChar(0xFEFF)) ? 1 : 0;
    for (qsizetype d = 0; d <= document.size(); ++d) {
        const qsizetype e = mapping.toEditorOffset(d);
        const bool insideCrLf = d > 0 && d < document.size() && document[d - 1] == u'\r' && document[d] == u'\n';
        QCOMPARE(mapping.toDocumentOffset(e), insideCrLf ? d - 1 : std::max(d, mark));
    }
    for (qsizetype e = 0; e <= editor.size(); ++e) {
        const qsizetype back = mapping.toEditorOffset(mapping.toDocumentOffset(e));
        const bool beforeSoftBreak = mapping.softBreakCountBefore(e + 1) != mapping.softBreakCountBefore(e);
        QCOMPARE(back, beforeSoftBreak ? e + 1 : e);
    }
    // A block after a soft break goes on its line; the line starts where the document's does.
    for (qsizetype e = 0; e <= editor.size(); ++e) {
        const qsizetype start = mapping.documentLineStart(e);
        QVERIFY(start == 0 || editor[start - 1] == EditorTextMapping::blockSeparator);
        QVERIFY(start == 0 || !mapping.blockContinuesLine(start));
    }
}

void TestEditorTextMapping::editsAtSoftBreaks()
{
    const QString document = u"# T\r\n"_s + longLine(2 * width + 10) + u"\r\nend"_s;
    EditorTextMapping mapping(document);
    const qsizetype soft = 4 + width; // the first soft break: after "# T", its separator and a block
    QCOMPARE(mapping.editorText().at(soft), EditorTextMapping::blockSeparator);
    QVERIFY(mapping.blockContinuesLine(soft + 1));

    // Taking a soft break out takes nothing from the document.
    QVERIFY(!mapping.replaceEditorText(soft, 1, {}));
    QCOMPARE(mapping.documentText().toUtf8(), document.toUtf8());
    QCOMPARE(mapping.softBreakCount(), 1);
    // Put back where it was (an undo), it is soft again.
    QVERIFY(!mapping.replaceEditorText(soft, 0, QString(EditorTextMapping::blockSeparator)));
    QCOMPARE(mapping.softBreakCount(), 2);
    QCOMPARE(mapping.documentText().toUtf8(), document.toUtf8());

    // Text typed on either side of it lands on the line, no break between.
    auto edit = mapping.replaceEditorText(soft + 1, 0, u"xy");
    QVERIFY(edit);
    QCOMPARE(edit->change.position, mapping.toDocumentOffset(soft));
    QString expected = document;
    expected.insert(mapping.toDocumentOffset(soft), u"xy"_s);
    QCOMPARE(mapping.documentText().toUtf8(), expected.toUtf8());
    edit = mapping.replaceEditorText(soft, 0, u"z");
    QVERIFY(edit);
    expected.insert(edit->change.position, u'z');
    QCOMPARE(mapping.documentText().toUtf8(), expected.toUtf8());

    // A line break typed next to it is a line break of the document.
    edit = mapping.replaceEditorText(soft + 1, 0, QString(EditorTextMapping::blockSeparator));
    QVERIFY(edit);
    QCOMPARE(edit->text, u"\r\n"_s);
    expected.insert(edit->change.position, u"\r\n"_s);
    QCOMPARE(mapping.documentText().toUtf8(), expected.toUtf8());

    // A text deleted across it and put back by an undo keeps every byte.
    const QString across = mapping.editorTextSlice(soft - 3, 8);
    QVERIFY(mapping.replaceEditorText(soft - 3, 8, {}));
    QVERIFY(mapping.replaceEditorText(soft - 3, 0, across));
    QCOMPARE(mapping.documentText().toUtf8(), expected.toUtf8());
    QCOMPARE(EditorTextMapping(expected).documentText(), mapping.documentText());
}

void TestEditorTextMapping::emptiedBlocksNeverJoinCrAndLf()
{
    // A CR-ended line, then a long LF-ended one; emptying the long line's blocks one by
    // one leaves a CR, a soft break and an LF side by side: still two line breaks.
    const QString document = u"xx\r"_s + longLine(width + 10) + u"\nz"_s;
    EditorTextMapping mapping(document);
    QCOMPARE(mapping.softBreakCount(), 1);
    QVERIFY(mapping.replaceEditorText(3, width, {}));
    QVERIFY(mapping.replaceEditorText(4, 10, {}));
    QCOMPARE(mapping.editorText(), u"xx\u2029\u2029\u2029z"_s);
    const QString text = mapping.documentText();
    QCOMPARE(EditorTextMapping(text).editorText(), u"xx\u2029\u2029z"_s);
    QCOMPARE(text, u"xx\r\r\nz"_s);
}

void TestEditorTextMapping::randomEditsAroundSoftBreaks()
{
    // Edits near the cuts of long lines, one at a time and several at once (an edit
    // block, reported as one change from its first edit to its last, with the kept
    // separators named), and now and then taken back and made again as an undo and a
    // redo do: applied piecewise and to the whole text, the mappings agree, and the
    // document text is that of a model that knows which separator is which.
    QRandomGenerator random(20261215);
    const QStringList insertions{u"a"_s, u"¶"_s, u""_s, u"b¶c"_s, u"😀"_s, u"¶¶"_s, u"**"_s};
    for (int round = 0; round < 16; ++round) {
        const QString lineBreak = random.bounded(2) ? u"\r\n"_s : u"\n"_s;
        TwoForms model({longLine(width + random.bounded(int(2 * width))), longLine(random.bounded(int(3 * width)))},
                       lineBreak);
        const QString document = model.document();
        EditorTextMapping whole(document);
        EditorTextMapping incremental(document);
        QCOMPARE(whole.editorText(), model.editor);
        int history = 0;
        for (int step = 0; step < 16; ++step) {
            const TwoForms before = model;
            const QString oldEditor = model.editor;
            // Up to three edits, each near a separator, none overlapping; made the last
            // first, as an edit block makes them.
            QList<std::pair<qsizetype, qsizetype>> ranges;
            const int count = 1 + random.bounded(3);
            for (int k = 0; k < count; ++k) {
                const QList<qsizetype> separators = whole.separatorOffsets();
                const qsizetype near =
                    separators.isEmpty() ? oldEditor.size() / 2 : separators[random.bounded(int(separators.size()))];
                const qsizetype position = std::clamp<qsizetype>(near - 2 + random.bounded(5), 0, oldEditor.size());
                const qsizetype removed = std::min<qsizetype>(random.bounded(4), oldEditor.size() - position);
                // Among separators with nothing between, which one a block took out is
                // not known: the blocks here take out none that ends an emptied block.
                const bool opensBlock = position > 0 && oldEditor[position - 1] == EditorTextMapping::blockSeparator;
                if (count > 1 && opensBlock
                    && oldEditor.sliced(position, removed).contains(EditorTextMapping::blockSeparator))
                    continue;
                const bool overlaps = std::any_of(ranges.cbegin(), ranges.cend(), [&](const auto& other) {
                    return position <= other.first + other.second && other.first <= position + removed;
                });
                if (!overlaps)
                    ranges.append({position, removed});
            }
            if (ranges.isEmpty())
                continue;
            std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            qsizetype delta = 0;
            for (const auto& [position, removed] : std::as_const(ranges)) {
                const QString inserted = editorForm(insertions[random.bounded(int(insertions.size()))]);
                model.replace(position, removed, inserted, lineBreak);
                delta += inserted.size() - removed;
            }
            // The change QTextDocument reports: from the first edit to the end of the last.
            const qsizetype position = ranges.last().first;
            const qsizetype oldEnd = ranges.first().first + ranges.first().second;
            const qsizetype newEnd = oldEnd + delta;
            // The steps of an undo history: one more with each edit and each redo, one
            // fewer with each undo.
            const auto change = [&](const TwoForms& from, const TwoForms& to, qsizetype toEnd, qsizetype fromEnd,
                                    bool fromHistory, int steps) {
                const QString previous = incremental.documentText();
                const EditorTextMapping::EditFacts facts{to.keptSince(from), fromHistory, history, history + steps};
                history += steps;
                const auto edit = incremental.replaceEditorText(
                    position, fromEnd - position, QStringView(to.editor).sliced(position, toEnd - position), facts);
                const QString expected = whole.setEditorText(to.editor, position, toEnd, facts);
                QCOMPARE(incremental.editorText(), to.editor);
                QCOMPARE(whole.editorText(), to.editor);
                QCOMPARE(expected.toUtf8(), to.document().toUtf8());
                QCOMPARE(incremental.documentText().toUtf8(), to.document().toUtf8());
                QCOMPARE(incremental.softBreakCount(), to.breaks.count(QString()));
                QCOMPARE(whole.softBreakCount(), to.breaks.count(QString()));
                QString spliced = previous;
                if (edit)
                    spliced.replace(edit->change.position, edit->change.removed, edit->text);
                QCOMPARE(spliced.toUtf8(), expected.toUtf8());
                for (qsizetype e = 0; e <= to.editor.size(); e += 97)
                    QCOMPARE(incremental.toDocumentOffset(e), whole.toDocumentOffset(e));
                for (qsizetype d = 0; d <= expected.size(); d += 89)
                    QCOMPARE(incremental.toEditorOffset(d), whole.toEditorOffset(d));
            };
            change(before, model, newEnd, oldEnd, false, 1);
            if (QTest::currentTestFailed())
                return;
            if (random.bounded(3) == 0) {
                // Undone: what the edits took out comes back (new to QTextDocument), the
                // separators they kept stay; then redone.
                change(model, before, oldEnd, newEnd, true, -1);
                if (QTest::currentTestFailed())
                    return;
                change(before, model, newEnd, oldEnd, true, 1);
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }
}

// A long line an edit brings is cut afterwards, as one loaded is: the document text stays
// as the edit left it, and taking the edit back and making it again (as an undo and a
// redo do, cuts and all, in one change each) gives back each text exactly, also where a
// cut of the line meets the same separator of the other text.
void TestEditorTextMapping::softBreaksCutALineAnEditBrings_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("position"); // editor offsets
    QTest::addColumn<int>("removed");
    QTest::addColumn<qsizetype>("length"); // of the line put in
    QTest::newRow("into a line") << u"# Note\nfirst line\nlast"_s << 9 << 0 << 3 * width + 5;
    // The last cut falls just before "last", where a CR LF stood before the edit.
    QTest::newRow("over a line break, CR LF") << u"# Note\r\nfirst line\r\nlast"_s << 7 << 11 << 3 * width;
    QTest::newRow("over a mixed break") << u"a\rb\nc\rd"_s << 2 << 2 << 2 * width - 1;
    // As many cuts as the line breaks it took out.
    QTest::newRow("over a common break, one cut") << u"# Note\r\nfirst line\r\nlast"_s << 7 << 11 << 2 * width - 10;
}

void TestEditorTextMapping::softBreaksCutALineAnEditBrings()
{
    QFETCH(QString, document);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(qsizetype, length);
    const QString line = longLine(length);
    EditorTextMapping mapping(document);
    const QString before = mapping.editorText();
    QVERIFY(mapping.replaceEditorText(position, removed, line));
    const QString expected = mapping.documentText();
    const QString uncut = mapping.editorText();

    // The cuts of the block that holds the line, from the block's start.
    const qsizetype blockStart = mapping.lineStart(position);
    const qsizetype separator = uncut.indexOf(EditorTextMapping::blockSeparator, position);
    const qsizetype blockEnd = separator < 0 ? uncut.size() : separator;
    const QList<qsizetype> cuts = mapping.softBreaksWithin(blockStart, blockEnd);
    QCOMPARE(cuts.size(), (blockEnd - blockStart - 1) / width);
    mapping.insertSoftBreaks(cuts);
    QCOMPARE(mapping.documentText().toUtf8(), expected.toUtf8());
    QCOMPARE(mapping.softBreakCount(), cuts.size());
    // As the document text is cut when it is taken.
    QCOMPARE(mapping.editorText(), EditorTextMapping(expected).editorText());
    const QString cut = mapping.editorText();
    for (qsizetype e = 0; e <= cut.size(); e += 61)
        QCOMPARE(mapping.toEditorOffset(mapping.toDocumentOffset(e)), e);

    // Taken back and made again as one change each, twice, reported as QTextDocument
    // reports an undo and a redo: the edit and its cuts together.
    const qsizetype head = std::min<qsizetype>(position, cuts.front());
    const qsizetype tail = std::min(before.size() - position - removed, uncut.size() - cuts.back());
    const QStringView edited = QStringView(cut).sliced(head, cut.size() - tail - head);
    const QStringView original = QStringView(before).sliced(head, before.size() - tail - head);
    for (int round = 0; round < 2; ++round) {
        QVERIFY(mapping.replaceEditorText(head, edited.size(), original));
        QCOMPARE(mapping.documentText().toUtf8(), document.toUtf8());
        QCOMPARE(mapping.softBreakCount(), 0);
        QVERIFY(mapping.replaceEditorText(head, original.size(), edited));
        QCOMPARE(mapping.documentText().toUtf8(), expected.toUtf8());
        QCOMPARE(mapping.softBreakCount(), cuts.size());
    }
}

QTEST_MAIN(TestEditorTextMapping)
#include "tst_editortextmapping.moc"

void TestEditorTextMapping::incrementalEditsReadLazily()
{
    // Edits here and there, with only a stretch, a line or an offset read between them:
    // the text and the offsets are settled lazily, and every read must still see them
    // exactly as a mapping built from the whole texts does.
    QRandomGenerator random(20241213);
    const QStringList pieces{u"ab"_s, u"cd"_s, u"\n"_s, u"\r\n"_s, u"\r"_s, u"\u2028"_s, u"\uFDD0"_s, u"😀"_s, u" "_s};
    const QStringList insertions{u"x"_s, u"¶"_s, u""_s, u"y¶z"_s, u"\u0085"_s, u"¶¶"_s, u"longer text"_s};
    for (int round = 0; round < 120; ++round) {
        const QString document = randomText(random, pieces, 20 + random.bounded(200));
        EditorTextMapping whole(document);
        EditorTextMapping incremental(document);
        for (int step = 0; step < 40; ++step) {
            QString editor = whole.editorText();
            const int position = random.bounded(int(editor.size()) + 1);
            const int removed = random.bounded(std::min(int(editor.size()) - position, 3) + 1);
            const QString inserted = editorForm(insertions[random.bounded(int(insertions.size()))]);
            editor.replace(position, removed, inserted);
            incremental.replaceEditorText(position, removed, inserted);
            whole.setEditorText(editor, position, position + inserted.size());

            QCOMPARE(incremental.editorLength(), editor.size());
            QCOMPARE(incremental.documentLength(), whole.documentLength());
            const qsizetype at = random.bounded(int(editor.size()) + 1);
            const qsizetype length = random.bounded(12);
            QCOMPARE(incremental.editorTextSlice(at, length), editor.mid(at, length));
            QCOMPARE(incremental.lineStart(at), whole.lineStart(at));
            QCOMPARE(incremental.separatorCountBefore(at), whole.separatorCountBefore(at));
            QCOMPARE(incremental.toDocumentOffset(at), whole.toDocumentOffset(at));
            const qsizetype d = random.bounded(int(whole.documentLength()) + 1);
            QCOMPARE(incremental.toEditorOffset(d), whole.toEditorOffset(d));
            if (random.bounded(10) == 0)
                compareMappings(incremental, whole);
        }
        compareMappings(incremental, whole);
    }
}

void TestEditorTextMapping::chunkedTextMatchesFlatText()
{
    QRandomGenerator random(41);
    for (int round = 0; round < 60; ++round) {
        QString flat = randomText(random, {u"a"_s, u"bc"_s, u"😀"_s, u"\n"_s}, random.bounded(400));
        // Small chunks, so that edits split, join and cross them; one round with the
        // default limit.
        ChunkedText text(flat, round == 0 ? 1 << 10 : 8 + random.bounded(200));
        for (int step = 0; step < 200; ++step) {
            const int position = random.bounded(int(flat.size()) + 1);
            // Now and then a removal across several chunks, an insertion longer than one.
            const int removed =
                random.bounded(std::min(int(flat.size()) - position, random.bounded(10) == 0 ? 600 : 8) + 1);
            const QString inserted = random.bounded(20) == 0 ? QString(1500 + random.bounded(900), u'g')
                                                             : QString(random.bounded(4), QChar(u'p' + step % 5));
            flat.replace(position, removed, inserted);
            text.replace(position, removed, inserted);
            QCOMPARE(text.size(), flat.size());
            const qsizetype at = random.bounded(int(flat.size()) + 1);
            const qsizetype length = std::min<qsizetype>(random.bounded(40), flat.size() - at);
            QCOMPARE(text.mid(at, length), flat.mid(at, length));
            if (at < flat.size())
                QCOMPARE(text.at(at), flat.at(at));
            if (random.bounded(12) == 0 && flat.size() > 2) {
                // Units put in before several positions at once, as the cuts of a line.
                QList<qsizetype> positions;
                for (qsizetype p = 1 + random.bounded(20); p < flat.size(); p += 1 + random.bounded(300))
                    positions.append(p);
                text.insertBefore(positions, u'|');
                for (qsizetype i = positions.size() - 1; i >= 0; --i)
                    flat.insert(positions[i], u'|');
                QCOMPARE(text.size(), flat.size());
                QCOMPARE(text.mid(0, flat.size()), flat);
            }
            switch (random.bounded(4)) {
            case 0: QCOMPARE(text.view(at, length).toString(), flat.mid(at, length)); break;
            case 1: {
                // A copy of the whole text stays as it was through later edits.
                const QString copy = text.text();
                QCOMPARE(copy, flat);
                text.replace(0, 0, u"h"_s);
                flat.insert(0, u'h');
                QCOMPARE(copy.size(), flat.size() - 1);
                break;
            }
            default: break;
            }
        }
        QCOMPARE(text.text(), flat);
    }
}

void TestEditorTextMapping::offsetListMatchesFlatList()
{
    // Ascending offsets moved and replaced here and there, read between the changes.
    QRandomGenerator random(43);
    for (int round = 0; round < 100; ++round) {
        QList<qsizetype> flat;
        OffsetList offsets;
        for (qsizetype next = random.bounded(5); flat.size() < 30; next += 1 + random.bounded(6)) {
            flat.append(next);
            offsets.append(next);
        }
        for (int step = 0; step < 100; ++step) {
            const qsizetype index = random.bounded(int(flat.size()) + 1);
            const qsizetype floor = index > 0 ? flat[index - 1] : 0;
            if (random.bounded(3) == 0) {
                const qsizetype count = random.bounded(int(std::min<qsizetype>(flat.size() - index, 3)) + 1);
                const qsizetype ceiling = index + count < flat.size() ? flat[index + count] : floor + 20;
                QList<qsizetype> with;
                for (int i = random.bounded(3); i > 0; --i)
                    with.append(floor + random.bounded(int(ceiling - floor) + 1));
                std::sort(with.begin(), with.end());
                flat.remove(index, count);
                flat.insert(index, with.size(), 0);
                std::copy(with.cbegin(), with.cend(), flat.begin() + index);
                offsets.splice(index, count, with);
            } else {
                const qsizetype room = index < flat.size() ? flat[index] - floor : 0;
                const qsizetype delta = random.bounded(int(room) + 8) - room;
                for (qsizetype i = index; i < flat.size(); ++i)
                    flat[i] += delta;
                offsets.shiftFrom(index, delta);
            }
            QCOMPARE(offsets.size(), flat.size());
            const qsizetype probe = random.bounded(int(flat.isEmpty() ? 1 : flat.last() + 2));
            QCOMPARE(offsets.lowerBound(probe), std::lower_bound(flat.cbegin(), flat.cend(), probe) - flat.cbegin());
            if (!flat.isEmpty()) {
                const qsizetype i = random.bounded(int(flat.size()));
                QCOMPARE(offsets.at(i), flat[i]);
            }
            if (random.bounded(8) == 0)
                QCOMPARE(offsets.list(), flat);
        }
        QCOMPARE(offsets.list(), flat);
        offsets.append(flat.isEmpty() ? 0 : flat.last() + 1);
        flat.append(flat.isEmpty() ? 0 : flat.last() + 1);
        QCOMPARE(offsets.list(), flat);
    }
}
