/*
 * Checks a two-way mapping between a document's text, with whatever line breaks it holds, and the
 * editor text, where a break is one separator character, along with the chunked text and offset
 * list classes. Tables pin down single texts, offsets and edits; random tests make the same change
 * to the class under test and to a plain reference, then compare the two. The mapping is exercised
 * along two paths: an edit spliced into it, whose reported change must replay on the old document
 * text, and a whole editor text handed over with its list of breaks. Tables write separators in a
 * readable form that is converted before use. The random generators have fixed seeds, so a failing
 * round comes back on the next run.
 */
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>

#include "editor/chunkedtext.h"
#include "editor/editortextmapping.h"
#include "editor/offsetlist.h"
#include "testregistry.h"

namespace tst_editortextmapping {

using namespace Qt::StringLiterals;
using Break = EditorTextMapping::Break;
using Style = EditorTextMapping::Style;

namespace {

// Declared ahead because edits() calls it before its definition further down. Both unnamed
// namespace blocks are the same namespace within this source file, so declaration and definition
// match.
void compareMappings(const EditorTextMapping& actual, const EditorTextMapping& expected);

// Editor texts in the tables write the block separator U+2029 as "¶".
QString editorForm(const QString& readable)
{
    QString text = readable;
    // One character replaces one character, so positions and lengths counted in the readable form
    // hold in the editor text too. A table text can't contain a pilcrow of its own, since it would
    // become a separator.
    text.replace(u'\u00B6', EditorTextMapping::blockSeparator);
    return text;
}

// The document text each break stands for, written out here rather than taken from
// the mapping.
QString standsFor(Break lineBreak)
{
    // There is no default case, so compilers can warn when a Break is added without its text here.
    switch (lineBreak) {
    case Break::lf: return u"\n"_s;
    case Break::crlf: return u"\r\n"_s;
    case Break::cr: return u"\r"_s;
    case Break::nextLine: return u"\u0085"_s;
    case Break::lineSeparator: return u"\u2028"_s;
    case Break::paragraphSeparator: return u"\u2029"_s;
    case Break::frameStart: return u"\uFDD0"_s;
    case Break::frameEnd: return u"\uFDD1"_s;
    // A soft break only cuts a long line into blocks for the editor. It adds nothing to the
    // document, hence the empty text.
    case Break::soft: return QString();
    }
    // Reached only by a value that is none of the enumerators; it gives every path a return value.
    return QString();
}

// A text in both forms, kept by the test's own rules: the editor text, and the break of
// each of its separators.
struct Model {
    QString editor;
    // Entry k belongs to the k-th separator in the editor text. The list must stay as long as the
    // number of separators, since document() takes one entry for each it meets.
    QList<Break> breaks;
    // The editor text leaves a leading byte order mark out. The constructor recognises one by
    // editor offset 0 mapping to document offset 1, and document() puts it back in front.
    QString byteOrderMark;

    // The starting state is copied from the mapping itself, so a test has to compare document()
    // with the original text first. From then on the model changes by its own replace() alone.
    explicit Model(const EditorTextMapping& mapping)
        : editor(mapping.editorText())
        , breaks(mapping.breaks())
        , byteOrderMark(mapping.toDocumentOffset(0) > 0 ? u"\uFEFF"_s : QString())
    {
    }
    QString document() const
    {
        QString text = byteOrderMark;
        // Index of the next unused break; it moves on at separators only. With the editor text
        // a¶b¶c and the breaks crlf, lf, the result is a, CR LF, b, LF, c.
        qsizetype next = 0;
        for (const QChar c : editor)
            text += c == EditorTextMapping::blockSeparator ? standsFor(breaks.at(next++)) : QString(c);
        return text;
    }
    // The list added needs one break for each separator in text, in the same order, or the two
    // members fall out of step.
    void replace(qsizetype position, qsizetype removed, const QString& text, const QList<Break>& added)
    {
        // Both counts must be taken before the editor text changes. For a¶b¶c with position 2 and
        // removed 2, one separator stands in front and one is within the removed b¶, so the break
        // at index 1 goes and new ones enter at index 1.
        const qsizetype first = QStringView(editor).first(position).count(EditorTextMapping::blockSeparator);
        const qsizetype out = QStringView(editor).sliced(position, removed).count(EditorTextMapping::blockSeparator);
        breaks.remove(first, out);
        for (qsizetype k = 0; k < added.size(); ++k)
            breaks.insert(first + k, added.at(k));
        editor.replace(position, removed, text);
    }
};

} // namespace

// Qt Test runs the private slots as tests and looks for the rows of each in a slot of the same
// name ending in _data. The tests without such a slot run once and make up their own texts.
class TestEditorTextMapping : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    // Rows are found by slot name, so sharing the table takes a forwarding slot. The test fetches
    // the document column alone and ignores the others.
    void throughQTextDocument_data() { roundTrip_data(); }
    void throughQTextDocument();
    void offsets_data();
    void offsets();
    void offsetsAreConsistent_data() { roundTrip_data(); }
    void offsetsAreConsistent();
    void edits_data();
    void edits();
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
};

// The editor column is in readable form. The style column says which breaks the text uses, the
// newLineBreak column which one a newly typed break takes, and breakCount how many separators the
// editor text holds.
void TestEditorTextMapping::roundTrip_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<Style>("style");
    QTest::addColumn<Break>("newLineBreak");
    QTest::addColumn<int>("breakCount");

    // With no break to go by, the style is none and a new line gets LF.
    QTest::newRow("empty") << u""_s << u""_s << Style::none << Break::lf << 0;
    QTest::newRow("no break") << u"plain words"_s << u"plain words"_s << Style::none << Break::lf << 0;
    QTest::newRow("LF") << u"a\nb\n"_s << u"a¶b¶"_s << Style::lf << Break::lf << 2;
    QTest::newRow("CR LF") << u"# Title\r\n\r\nText\r\n"_s << u"# Title¶¶Text¶"_s << Style::crlf << Break::crlf << 3;
    QTest::newRow("CR") << u"a\rb\rc"_s << u"a¶b¶c"_s << Style::cr << Break::cr << 2;
    QTest::newRow("U+2028") << u"a\u2028b"_s << u"a¶b"_s << Style::lineSeparator << Break::lineSeparator << 1;
    QTest::newRow("U+2029") << u"a\u2029b"_s << u"a¶b"_s << Style::paragraphSeparator << Break::paragraphSeparator << 1;
    QTest::newRow("NEL") << u"a\u0085b"_s << u"a¶b"_s << Style::nextLine << Break::nextLine << 1;
    // Four kinds occur once each. In this tie, as in the CR then CR LF row, the expected break is
    // the one that comes first in the text.
    QTest::newRow("mixed, equally common")
        << u"a\nb\r\nc\rd\u2028e"_s << u"a¶b¶c¶d¶e"_s << Style::mixed << Break::lf << 4;
    QTest::newRow("mixed, mostly CR LF") << u"a\r\nb\r\nc\nd"_s << u"a¶b¶c¶d"_s << Style::mixed << Break::crlf << 3;
    QTest::newRow("NBSP") << u"a\u00A0b\r\n\u00A0"_s << u"a\u00A0b¶\u00A0"_s << Style::crlf << Break::crlf << 1;
    QTest::newRow("trailing break") << u"x\r\n"_s << u"x¶"_s << Style::crlf << Break::crlf << 1;
    // CR LF pairs are taken before single characters: two CR LF and one LF make three separators,
    // not five, and CR LF wins by two to one.
    QTest::newRow("only breaks") << u"\r\n\r\n\n"_s << u"¶¶¶"_s << Style::mixed << Break::crlf << 3;
    QTest::newRow("CR then CR LF") << u"\r\r\n"_s << u"¶¶"_s << Style::mixed << Break::cr << 2;
    // The frame markers become separators and count as breaks, giving three here, yet they have no
    // say in the style, which stays LF rather than mixed.
    QTest::newRow("frame markers") << u"a\uFDD0b\uFDD1c\nd"_s << u"a¶b¶c¶d"_s << Style::lf << Break::lf << 3;
    QTest::newRow("byte order mark") << u"\uFEFF# T\r\nx"_s << u"# T¶x"_s << Style::crlf << Break::crlf << 1;
    QTest::newRow("emoji around CR LF") << u"😀\r\n😀"_s << u"😀¶😀"_s << Style::crlf << Break::crlf << 1;
    // QTextDocument keeps these characters within a block, so they pass through unchanged and are
    // not counted as breaks.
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
    // Handing back the same editor text with its breaks changes nothing.
    const QList<Break> breaks = mapping.breaks();
    // The editor text alone can't tell CR LF from LF, as both are the same separator. The breaks
    // handed in beside it are what makes the way back exact.
    QCOMPARE(mapping.setEditorText(mapping.editorText(), breaks), document);
    // A fresh copy of the editor text (no shared data) maps back byte for byte too.
    const QString copy(mapping.editorText().constData(), mapping.editorText().size());
    QCOMPARE(mapping.setEditorText(copy, breaks).toUtf8(), document.toUtf8());
}

void TestEditorTextMapping::throughQTextDocument()
{
    QFETCH(QString, document);

    EditorTextMapping mapping(document);
    QTextDocument text;
    // Inserting the text starts a new block at each separator, which is how the editor's own
    // document comes to hold it.
    QTextCursor(&text).insertText(mapping.editorText());
    // The raw text is needed here: toPlainText() would turn no-break spaces into ordinary ones and
    // separators into line feeds, and the NBSP row would no longer match.
    const QString raw = text.toRawText();
    QCOMPARE(raw, mapping.editorText());
    // Separators stand between blocks, so there is one block more than there are breaks; an empty
    // text still has one block.
    QCOMPARE(text.blockCount(), mapping.breaks().size() + 1);
    QCOMPARE(mapping.setEditorText(raw, mapping.breaks()), document);
}

// Each row is checked in both directions, so it may only name offsets that map back to themselves.
// A place between CR and LF has no editor offset of its own and is left to offsetsAreConsistent().
void TestEditorTextMapping::offsets_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<qsizetype>("editorOffset");
    QTest::addColumn<qsizetype>("documentOffset");

    QTest::newRow("start") << u"a\r\nb"_s << qsizetype(0) << qsizetype(0);
    QTest::newRow("before CR LF") << u"a\r\nb"_s << qsizetype(1) << qsizetype(1);
    QTest::newRow("after CR LF") << u"a\r\nb"_s << qsizetype(2) << qsizetype(3);
    QTest::newRow("end after CR LF") << u"a\r\nb"_s << qsizetype(3) << qsizetype(4);
    // The editor text is a¶b¶c, with c at offset 4. Each of the two CR LF before it takes one unit
    // more in the document, so c is at 4 + 2 = 6 there.
    QTest::newRow("second CR LF") << u"a\r\nb\r\nc"_s << qsizetype(4) << qsizetype(6);
    QTest::newRow("LF is one unit") << u"a\nb\r\nc"_s << qsizetype(4) << qsizetype(5);
    QTest::newRow("CR is one unit") << u"a\rb"_s << qsizetype(2) << qsizetype(2);
    QTest::newRow("trailing CR LF") << u"x\r\n"_s << qsizetype(2) << qsizetype(3);
    // Offsets count UTF-16 units, two for each emoji. The end is 2 + 1 + 2 = 5 in the editor and 2
    // + 2 + 2 = 6 in the document.
    QTest::newRow("emoji") << u"😀\r\n😀"_s << qsizetype(5) << qsizetype(6);
    QTest::newRow("after a byte order mark") << u"\uFEFFa\r\nb"_s << qsizetype(0) << qsizetype(1);
    // The mark and the second unit of the CR LF each add one: editor offset 2, the b, is document
    // offset 4.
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
    // These offsets are walked from the document's side, where two kinds of place have no exact
    // counterpart: the middle of a CR LF and the place before a byte order mark.
    for (qsizetype d = 0; d <= document.size(); ++d) {
        const qsizetype e = mapping.toEditorOffset(d);
        const bool insideCrLf = d > 0 && d < document.size() && document[d - 1] == u'\r' && document[d] == u'\n';
        // In a, CR, LF, b, document offset 2 lies inside the break. It goes to editor offset 1,
        // the end of the line, and so comes back as 1. Offset 0 before a byte order mark comes
        // back as 1, the first place after it.
        QCOMPARE(mapping.toDocumentOffset(e), insideCrLf ? d - 1 : std::max(d, mark));
    }
    // Out of range offsets are clamped.
    QCOMPARE(mapping.toDocumentOffset(-5), mark);
    QCOMPARE(mapping.toDocumentOffset(mapping.editorText().size() + 9), document.size());
    QCOMPARE(mapping.toEditorOffset(document.size() + 9), mapping.editorText().size());
}

// Position and removed count units of the editor text, where a CR LF is one unit, not units of the
// document.
void TestEditorTextMapping::edits_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QList<Break>>("breaks"); // of the inserted separators; the rest are common
    QTest::addColumn<QString>("expected");

    const QList<Break> common;
    QTest::newRow("type at the end of a CR LF line") << u"a\r\nb"_s << 1 << 0 << u"x"_s << common << u"ax\r\nb"_s;
    QTest::newRow("Return at the end of a CR LF line") << u"a\r\nb"_s << 1 << 0 << u"¶"_s << common << u"a\r\n\r\nb"_s;
    QTest::newRow("Return at the end of the text") << u"a\r\nb"_s << 3 << 0 << u"¶"_s << common << u"a\r\nb\r\n"_s;
    QTest::newRow("Return at the start of a line") << u"a\r\nb"_s << 2 << 0 << u"¶"_s << common << u"a\r\n\r\nb"_s;
    QTest::newRow("Return in an LF text") << u"a\nb"_s << 1 << 0 << u"¶"_s << common << u"a\n\nb"_s;
    QTest::newRow("Return in a CR text") << u"a\rb"_s << 3 << 0 << u"¶"_s << common << u"a\rb\r"_s;
    QTest::newRow("Return in an empty text") << u""_s << 0 << 0 << u"¶"_s << common << u"\n"_s;
    QTest::newRow("join CR LF lines") << u"a\r\nb"_s << 1 << 1 << u""_s << common << u"ab"_s;
    // The editor text is a¶¶b and both separators look alike. Which one is removed decides which
    // break survives: here the LF stays, in the next row the CR LF.
    QTest::newRow("delete the first of two breaks") << u"a\r\n\nb"_s << 1 << 1 << u""_s << common << u"a\nb"_s;
    QTest::newRow("delete the second of two breaks") << u"a\r\n\nb"_s << 2 << 1 << u""_s << common << u"a\r\nb"_s;
    QTest::newRow("type in a mixed text") << u"a\nb\r\nc\rd"_s << 4 << 0 << u"x"_s << common << u"a\nb\r\nxc\rd"_s;
    // LF, CR LF and CR are equally common here, so the new break is the first kind in the text,
    // LF. It lands in front of the CR LF, which must stay whole.
    QTest::newRow("Return in a mixed text") << u"a\nb\r\nc\rd"_s << 3 << 0 << u"¶"_s << common << u"a\nb\n\r\nc\rd"_s;
    QTest::newRow("paste lines into a CR LF text")
        << u"a\r\nb"_s << 1 << 0 << u"¶x¶y"_s << common << u"a\r\nx\r\ny\r\nb"_s;
    QTest::newRow("replace everything") << u"a\r\nb\r\nc"_s << 0 << 5 << u"z¶w"_s << common << u"z\r\nw"_s;
    QTest::newRow("NBSP typed") << u"a\r\nb"_s << 3 << 0 << u"\u00A0"_s << common << u"a\r\nb\u00A0"_s;
    QTest::newRow("edit beside U+2028") << u"a\u2028b\nc"_s << 2 << 1 << u"B"_s << common << u"a\u2028B\nc"_s;
    // An edit block reports the separators it kept between its edits with their breaks.
    QTest::newRow("lines rewritten keep the breaks named")
        << u"a\r\nb\nc\rd"_s << 0 << 7 << u"A¶B¶C¶D"_s << QList<Break>{Break::crlf, Break::lf, Break::cr}
        << u"A\r\nB\nC\rD"_s;
    // Two of the three breaks are LF, so LF is the common one. The replaced stretch held the CR
    // LF, but no breaks are named for the new text, so both of its separators become LF.
    QTest::newRow("a line added takes the common break")
        << u"a\r\nb\nc\n"_s << 0 << 3 << u"A¶x¶B"_s << common << u"A\nx\nB\nc\n"_s;
    QTest::newRow("a soft break put in stands for nothing")
        << u"abcd\r\nef"_s << 2 << 0 << u"¶"_s << QList<Break>{Break::soft} << u"abcd\r\nef"_s;
    QTest::newRow("frame marker put back")
        << u"a\uFDD0b\nc"_s << 1 << 1 << u"¶"_s << QList<Break>{Break::frameStart} << u"a\uFDD0b\nc"_s;
    // The editor text is the same before and after; only the break behind the separator differs.
    // The edit must still be reported, as the document changes.
    QTest::newRow("a separator's break changed alone")
        << u"a\nb\nc"_s << 1 << 1 << u"¶"_s << QList<Break>{Break::crlf} << u"a\r\nb\nc"_s;
}

void TestEditorTextMapping::edits()
{
    QFETCH(QString, document);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(QList<Break>, breaks);
    QFETCH(QString, expected);

    const QString text = editorForm(inserted);
    EditorTextMapping incremental(document);
    QString editor = incremental.editorText();
    editor.replace(position, removed, text);
    // The position refers to the editor text as it was before the edit. The local copy above gets
    // the same replacement, to compare with afterwards.
    const auto edit = incremental.replaceEditorText(position, removed, text, breaks);
    QCOMPARE(incremental.documentText(), expected);
    QCOMPARE(incremental.editorText(), editor);
    // An edit comes back only if the document text changed. Putting in a soft break changes the
    // editor text alone and so reports nothing.
    QCOMPARE(bool(edit), expected != document);
    if (edit) {
        // The reported change is in document units. Replaying it on the old text must give the new
        // one, so that a holder of the document can follow an edit without reading the whole text
        // again.
        QString spliced = document;
        spliced.replace(edit->change.position, edit->change.removed, edit->text);
        QCOMPARE(spliced, expected);
        QCOMPARE(edit->text.size(), edit->change.added);
    }

    // The whole text with the breaks of all its separators.
    EditorTextMapping whole(document);
    // The second way to the same state: the complete editor text, with one break for each of its
    // separators and not just for those inserted.
    QCOMPARE(whole.setEditorText(editor, incremental.breaks()), expected);
    compareMappings(incremental, whole);
}

namespace {

// Everything a mapping holds, for comparing two.
void compareMappings(const EditorTextMapping& actual, const EditorTextMapping& expected)
{
    // These comparisons return from this helper when they fail, not from the test that called it;
    // by default that test goes on, already marked as failed.
    QCOMPARE(actual.editorText(), expected.editorText());
    QCOMPARE(actual.documentText().toUtf8(), expected.documentText().toUtf8());
    // The length is compared with the size of the other mapping's actual text, so a length kept up
    // edit by edit is held against a real count.
    QCOMPARE(actual.documentLength(), expected.documentText().size());
    QCOMPARE(actual.breaks(), expected.breaks());
    QCOMPARE(actual.separatorOffsets(), expected.separatorOffsets());
    QCOMPARE(actual.frameMarkerCount(), expected.frameMarkerCount());
    QCOMPARE(actual.inlineLineBreakCount(), expected.inlineLineBreakCount());
    QCOMPARE(actual.newLineBreak(), expected.newLineBreak());
    QCOMPARE(actual.style(), expected.style());
    // The end of the text is a valid offset too, hence the inclusive bound here and in the loop
    // below.
    for (qsizetype e = 0; e <= expected.editorText().size(); ++e)
        QCOMPARE(actual.toDocumentOffset(e), expected.toDocumentOffset(e));
    for (qsizetype d = 0; d <= expected.documentText().size(); ++d)
        QCOMPARE(actual.toEditorOffset(d), expected.toEditorOffset(d));
}

// The count is of pieces, not of characters. A piece listed twice is drawn twice as often, and
// neighbouring pieces can join: a CR followed by an LF makes a CR LF.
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
    // Random edits, each putting in separators of random breaks (as an edit block names
    // those it kept): the mapping spliced edit by edit, one built from the whole text, and
    // the test's own model agree on everything.
    QRandomGenerator random(20240612);
    // Byte order marks can land anywhere, and CR can meet LF, so the texts include cases that
    // nobody would write into a table.
    const QStringList pieces{u"a"_s,      u"a"_s,      u"bc"_s,     u"\n"_s,     u"\n"_s,     u"\r\n"_s,
                             u"\r"_s,     u"\u2028"_s, u"\u2029"_s, u"\u0085"_s, u"\uFDD0"_s, u"\uFDD1"_s,
                             u"\u00A0"_s, u"😀"_s,      u" "_s,      u"\uFEFF"_s};
    // U+2028 and U+0085 are ordinary characters when put into the editor text like this. They are
    // not the separator, so they get no entry in the list of breaks.
    const QStringList insertions{u"a"_s,      u"¶"_s,       u"¶¶"_s,      u""_s,   u"a¶a"_s,
                                 u"\u2028"_s, u"\u0085x"_s, u"¶\u00A0"_s, u"aa"_s, u"😀"_s};
    const QList<Break> kinds{Break::lf,         Break::crlf,          Break::cr,
                             Break::nextLine,   Break::lineSeparator, Break::paragraphSeparator,
                             Break::frameStart, Break::frameEnd,      Break::soft};
    for (int round = 0; round < 400; ++round) {
        const QString document = randomText(random, pieces, random.bounded(16));
        EditorTextMapping whole(document);
        EditorTextMapping incremental(document);
        Model model(incremental);
        // Guards the starting point: the model took its state from the mapping, so it proves
        // nothing until it gives the original document back.
        QCOMPARE(model.document().toUtf8(), document.toUtf8());
        for (int step = 0; step < 12; ++step) {
            // The text from before the edit, needed below to replay the reported change. As a
            // QString it keeps its value however the mapping changes afterwards.
            const QString before = incremental.documentText();
            const int position = random.bounded(int(model.editor.size()) + 1);
            // bounded() leaves out its upper limit, so the + 1 allows for removing up to four
            // units and, at the end of the text, gives a limit of 1 and thus a removal of 0.
            const int removed = random.bounded(std::min(int(model.editor.size()) - position, 4) + 1);
            const QString inserted = editorForm(insertions[random.bounded(int(insertions.size()))]);
            QList<Break> breaks;
            // The breaks are chosen before the edit is made, since the common break asked for here
            // may be another one afterwards. About half of the separators take it, the rest any
            // kind.
            for (qsizetype k = 0; k < inserted.count(EditorTextMapping::blockSeparator); ++k)
                breaks.append(random.bounded(2) ? incremental.newLineBreak()
                                                : kinds[random.bounded(int(kinds.size()))]);
            model.replace(position, removed, inserted, breaks);

            const auto edit = incremental.replaceEditorText(position, removed, inserted, breaks);
            // The whole mapping is fed from the model, not from the incremental one, so an error
            // in splicing can't reach both sides of the comparison.
            const QString expected = whole.setEditorText(model.editor, model.breaks);
            QCOMPARE(expected.toUtf8(), model.document().toUtf8());
            compareMappings(incremental, whole);
            // An edit that changes the document is always reported; one that leaves it
            // as it was may be (when the mapping let its document text go).
            if (expected != before)
                QVERIFY(edit);
            // Without a reported edit there is nothing to replay; the check above has made sure
            // that the document is then unchanged.
            if (!edit)
                continue;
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
    // This second holder of the text is what the test is about: the edit below must leave it as it
    // was.
    const QString held = mapping.documentText();
    const auto edit = mapping.replaceEditorText(3, 0, editorForm(u"¶x"_s));
    QVERIFY(edit);
    QCOMPARE(held, document);
    // The separator put in takes the common break, CR LF, so the document grows by two units for
    // it and one for the x.
    QCOMPARE(mapping.documentLength(), document.size() + 3);
    QString stored = held;
    stored.replace(edit->change.position, edit->change.removed, edit->text);
    QCOMPARE(stored, u"one\r\nx\r\ntwo\r\nthree"_s);
    mapping.adoptDocumentText(stored);
    // Comparing the addresses shows that the data is shared and not merely equal. constData()
    // doesn't detach, so asking for it leaves the sharing as it is.
    QVERIFY(mapping.documentText().constData() == stored.constData());
    QCOMPARE(mapping.documentText(), stored);
    // A text of another length is not taken.
    mapping.adoptDocumentText(u"other"_s);
    QCOMPARE(mapping.documentText(), stored);

    // Without adoption the text is built from the editor text.
    const auto next = mapping.replaceEditorText(0, 1, u"O"_s);
    QVERIFY(next);
    QCOMPARE(mapping.documentText(), u"One\r\nx\r\ntwo\r\nthree"_s);
    // The adopted text is shared with this variable, so the edit to the mapping must not show
    // here.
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
        // A change counts its position in the text it is applied to: the first in start, the
        // second in middle. It may remove everything to the end and adds up to three units.
        const auto randomChange = [&](const QString& text) {
            const qsizetype position = random.bounded(int(text.size()) + 1);
            const qsizetype removed = random.bounded(int(text.size() - position) + 1);
            return Change{position, removed, qsizetype(random.bounded(4))};
        };
        QString middle = start;
        const Change first = randomChange(middle);
        // The letters x and y don't occur in the starting text, so units put in by either change
        // can't be mistaken for kept ones.
        middle.replace(first.position, first.removed, QString(first.added, u'x'));
        QString end = middle;
        const Change second = randomChange(end);
        end.replace(second.position, second.removed, QString(second.added, u'y'));

        // The merged change leads from start straight to end. For abc, a first change {1, 1, 2}
        // gives axxc and a second {3, 1, 1} gives axxy; {1, 2, 3} does both at once, replacing bc
        // by xxy.
        const Change merged = Change::merged(first, second, middle.size());
        QString replayed = start;
        // A change holds lengths only, so the added text is read from the final text at the merged
        // position.
        replayed.replace(merged.position, merged.removed, end.sliced(merged.position, merged.added));
        QCOMPARE(replayed, end);
        // It covers both changes.
        QVERIFY(merged.position <= std::min(first.position, second.position));
        // What the first change removed came from start and has to be within the merged removal;
        // what the second added is still in end and has to be within the merged addition.
        QVERIFY(merged.removed >= first.removed);
        QVERIFY(merged.added >= second.added);
    }
}

void TestEditorTextMapping::lineFeedTextKeepsOffsets()
{
    const EditorTextMapping mapping(u"# A\r\nb\rc\u2028d"_s);
    const QString text = EditorTextMapping::lineFeedText(mapping.editorText());
    QCOMPARE(text, u"# A\nb\nc\nd"_s);
    // Each separator becomes exactly one line feed, whatever break it stands for, so offsets into
    // the editor text are valid in this form too.
    QCOMPARE(text.size(), mapping.editorText().size());
}

namespace {

// The longest block a line may fill before a soft break cuts it, except for one more unit where
// the cut would split a surrogate pair. The tests are written in terms of it, so they don't depend
// on its value.
constexpr qsizetype width = EditorTextMapping::softBreakWidth;

// A line of `length` units without a break, its letters varied.
QString longLine(qsizetype length)
{
    // The letters repeat only after 23 units, so a unit lost, doubled or moved at a cut shows up;
    // a line of one letter would hide a shift.
    QString line(length, u'a');
    for (qsizetype i = 0; i < length; ++i)
        line[i] = QChar(u'a' + int(i % 23));
    return line;
}

} // namespace

// A line of n units needs a soft break for each full width that still has text after it. Exactly
// one width therefore gives none, 3 * width + 5 gives three and 5 * width gives four.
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
    // The emoji takes units width - 1 and width, so a cut at the width would split it. The cut
    // moves behind it: the first block has width + 1 units, the second width, and one break is
    // enough.
    QTest::newRow("surrogate pair at the cut") << longLine(width - 1) + emoji + longLine(width) << 1;
    QTest::newRow("surrogate pairs only") << emoji.repeated(width) << 1;
    // The three lines need 1, 2 and 2 soft breaks. The count starts afresh after each line break
    // of the document.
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
    // The loop goes one past the last unit so that the final block, which has no separator after
    // it, is measured as well.
    for (qsizetype i = 0; i <= editor.size(); ++i) {
        if (i < editor.size() && editor[i] != EditorTextMapping::blockSeparator)
            continue;
        QVERIFY(i - blockStart <= width + 1);
        // At a separator, the units on either side must not be the two halves of one pair, or a
        // block would hold half a character.
        if (i < editor.size() && i > 0 && i + 1 < editor.size())
            QVERIFY(!(editor[i - 1].isHighSurrogate() && editor[i + 1].isLowSurrogate()));
        blockStart = i + 1;
    }
    // The editor text maps back byte for byte, rebuilt or through QTextDocument.
    const QString copy(editor.constData(), editor.size());
    EditorTextMapping rebuilt(document);
    QCOMPARE(rebuilt.setEditorText(copy, mapping.breaks()).toUtf8(), document.toUtf8());
    QTextDocument text;
    QTextCursor(&text).insertText(mapping.editorText());
    QCOMPARE(text.blockCount(), mapping.breaks().size() + 1);
    QCOMPARE(mapping.setEditorText(text.toRawText(), mapping.breaks()).toUtf8(), document.toUtf8());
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
        // Both sides of a soft break are one document offset, and the way back picks the side
        // after it. With a cut at editor offset c, c and c + 1 go to the same place in the
        // document, which returns as c + 1.
        const qsizetype back = mapping.toEditorOffset(mapping.toDocumentOffset(e));
        // The two counts differ just when the unit at e is itself a soft separator, that is, when
        // e is the side before the cut.
        const bool beforeSoftBreak = mapping.softBreakCountBefore(e + 1) != mapping.softBreakCountBefore(e);
        QCOMPARE(back, beforeSoftBreak ? e + 1 : e);
    }
    // A block after a soft break goes on its line; the line starts where the document's does.
    for (qsizetype e = 0; e <= editor.size(); ++e) {
        // A line of the document may span several blocks, so this start can be far in front of the
        // block's own. It must be the start of the text or follow a separator that isn't soft.
        const qsizetype start = mapping.documentLineStart(e);
        QVERIFY(start == 0 || editor[start - 1] == EditorTextMapping::blockSeparator);
        QVERIFY(start == 0 || !mapping.blockContinuesLine(start));
    }

    // The unbroken form is the document's lines each as one block: every line break one
    // separator, no soft break, no byte order mark. Both sides of a soft break are one
    // unbroken offset, which maps back to the side before it.
    QString unbroken = document.mid(mark);
    // CR LF has to be replaced first; otherwise its two units would turn into two separators.
    unbroken.replace(u"\r\n"_s, u"\u2029"_s).replace(u'\r', u'\u2029').replace(u'\n', u'\u2029');
    QCOMPARE(mapping.unbrokenLength(), unbroken.size());
    QCOMPARE(mapping.unbrokenTextSlice(0, editor.size()), unbroken);
    QList<qsizetype> softOffsets;
    for (qsizetype i = 0; i < mapping.breaks().size(); ++i)
        if (mapping.breaks().at(i) == Break::soft)
            softOffsets.append(mapping.separatorOffset(i));
    // The number of soft breaks in front of e, which is exactly how far the unbroken offset lags
    // behind the editor offset.
    qsizetype cutsBefore = 0;
    for (qsizetype e = 0; e <= editor.size(); ++e) {
        const qsizetype u = e - cutsBefore;
        QCOMPARE(mapping.toUnbrokenOffset(e), u);
        const bool atCut = softOffsets.contains(e);
        // The place right after a cut is skipped, since its unbroken offset maps back to the side
        // before the cut. This is the opposite choice to toEditorOffset(), which goes to the side
        // after.
        if (!(e > 0 && softOffsets.contains(e - 1)))
            QCOMPARE(mapping.fromUnbrokenOffset(u), e);
        // Counted after the checks, so the separator itself and the place behind it get the same
        // unbroken offset.
        if (atCut)
            ++cutsBefore;
    }
    QCOMPARE(mapping.fromUnbrokenOffset(-3), 0);
    QCOMPARE(mapping.fromUnbrokenOffset(unbroken.size() + 3), editor.size());
    for (const qsizetype cut : std::as_const(softOffsets)) {
        // The ranges lie across a cut, cover nothing but its separator, start right behind it, or
        // reach a full width to both sides. The second must give an empty text. Near the end of a
        // text a range may run past it, and the expected slice stops there.
        for (const auto& [from, to] : {std::pair{cut - 2, cut + 3}, std::pair{cut, cut + 1}, std::pair{cut + 1, cut + 5},
                                       std::pair{cut - width, cut + width}}) {
            const qsizetype start = mapping.toUnbrokenOffset(from);
            QCOMPARE(mapping.unbrokenTextSlice(from, to),
                     unbroken.mid(start, mapping.toUnbrokenOffset(to) - start));
        }
    }
}

void TestEditorTextMapping::editsAtSoftBreaks()
{
    const QString document = u"# T\r\n"_s + longLine(2 * width + 10) + u"\r\nend"_s;
    EditorTextMapping mapping(document);
    // Three units for the heading, one for its separator, though that is a CR LF in the document,
    // and then a full block.
    const qsizetype soft = 4 + width; // the first soft break: after "# T", its separator and a block
    QCOMPARE(mapping.editorText().at(soft), EditorTextMapping::blockSeparator);
    QVERIFY(mapping.blockContinuesLine(soft + 1));
    const QString separator(EditorTextMapping::blockSeparator);

    // Taking a soft break out takes nothing from the document.
    QVERIFY(!mapping.replaceEditorText(soft, 1, {}));
    QCOMPARE(mapping.documentText().toUtf8(), document.toUtf8());
    // The line has 2 * width + 10 units and so began with two. A count of 1 also shows that the
    // edit doesn't cut the joined block again, although it is now longer than the width.
    QCOMPARE(mapping.softBreakCount(), 1);
    // Put back as what it was (an undo), it is soft again.
    QVERIFY(!mapping.replaceEditorText(soft, 0, separator, {Break::soft}));
    QCOMPARE(mapping.softBreakCount(), 2);
    QCOMPARE(mapping.documentText().toUtf8(), document.toUtf8());

    // Text typed on either side of it lands on the line, no break between.
    auto edit = mapping.replaceEditorText(soft + 1, 0, u"xy");
    QVERIFY(edit);
    // Typed behind the soft break, yet reported at the offset of the side before it, because the
    // two are one place in the document.
    QCOMPARE(edit->change.position, mapping.toDocumentOffset(soft));
    QString expected = document;
    // The offset is asked for after the edit and still holds: nothing in front of the soft break
    // has changed.
    expected.insert(mapping.toDocumentOffset(soft), u"xy"_s);
    QCOMPARE(mapping.documentText().toUtf8(), expected.toUtf8());
    // This goes in front of the separator and pushes it to soft + 1, which matters for the
    // positions used below.
    edit = mapping.replaceEditorText(soft, 0, u"z");
    QVERIFY(edit);
    expected.insert(edit->change.position, u'z');
    QCOMPARE(mapping.documentText().toUtf8(), expected.toUtf8());

    // A line break typed next to it is a line break of the document.
    edit = mapping.replaceEditorText(soft + 1, 0, separator);
    QVERIFY(edit);
    // No break was named, so the separator is a real one and takes the document's common break, CR
    // LF, even though it touches a soft one.
    QCOMPARE(edit->text, u"\r\n"_s);
    expected.insert(edit->change.position, u"\r\n"_s);
    QCOMPARE(mapping.documentText().toUtf8(), expected.toUtf8());

    // A text deleted across it and put back with its breaks keeps every byte.
    const QString across = mapping.editorTextSlice(soft - 3, 8);
    // The slice holds three letters, the z, two neighbouring separators and xy. One separator is
    // the soft break, the other the line break just typed.
    QCOMPARE(across.count(EditorTextMapping::blockSeparator), 2);
    QVERIFY(mapping.replaceEditorText(soft - 3, 8, {}));
    // The breaks are named in the order of the separators. As nothing stands between these two,
    // the bytes of the document come out the same whichever of them is the soft one.
    QVERIFY(mapping.replaceEditorText(soft - 3, 0, across, {Break::soft, Break::crlf}));
    QCOMPARE(mapping.documentText().toUtf8(), expected.toUtf8());
    QCOMPARE(EditorTextMapping(expected).documentText(), mapping.documentText());
}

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
            QList<Break> breaks;
            for (qsizetype k = 0; k < inserted.count(EditorTextMapping::blockSeparator); ++k)
                breaks.append(random.bounded(3) ? incremental.newLineBreak() : Break::soft);
            incremental.replaceEditorText(position, removed, inserted, breaks);
            whole.setEditorText(editor, incremental.breaks());

            // From here on each read touches a single length, stretch or offset. Reading the full
            // texts at every step would settle everything and leave no delayed work to test.
            QCOMPARE(incremental.editorLength(), editor.size());
            QCOMPARE(incremental.documentLength(), whole.documentLength());
            const qsizetype at = random.bounded(int(editor.size()) + 1);
            const qsizetype length = random.bounded(12);
            // The stretch may run past the end of the text; the slice must then stop there, as
            // mid() does.
            QCOMPARE(incremental.editorTextSlice(at, length), editor.mid(at, length));
            QCOMPARE(incremental.lineStart(at), whole.lineStart(at));
            QCOMPARE(incremental.separatorCountBefore(at), whole.separatorCountBefore(at));
            QCOMPARE(incremental.toDocumentOffset(at), whole.toDocumentOffset(at));
            const qsizetype d = random.bounded(int(whole.documentLength()) + 1);
            QCOMPARE(incremental.toEditorOffset(d), whole.toEditorOffset(d));
            // About one step in ten compares everything, which mixes states that were fully
            // settled with those that carry several edits.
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
            // One insertion in twenty has 1500 to 2399 units, more than the largest chunk used
            // here, so it has to be spread over several. The others have up to three units or
            // none.
            const QString inserted = random.bounded(20) == 0 ? QString(1500 + random.bounded(900), u'g')
                                                             : QString(random.bounded(4), QChar(u'p' + step % 5));
            flat.replace(position, removed, inserted);
            text.replace(position, removed, inserted);
            QCOMPARE(text.size(), flat.size());
            const qsizetype at = random.bounded(int(flat.size()) + 1);
            const qsizetype length = std::min<qsizetype>(random.bounded(40), flat.size() - at);
            QCOMPARE(text.mid(at, length), flat.mid(at, length));
            // The end is a valid place to edit or to slice from, but there is no unit to read at
            // it.
            if (at < flat.size())
                QCOMPARE(text.at(at), flat.at(at));
            if (random.bounded(12) == 0 && flat.size() > 2) {
                // Units put in before several positions at once, as the cuts of a line.
                QList<qsizetype> positions;
                // The positions ascend without repeats and start at 1. They all refer to the text
                // as it is before any of the units goes in.
                for (qsizetype p = 1 + random.bounded(20); p < flat.size(); p += 1 + random.bounded(300))
                    positions.append(p);
                text.insertBefore(positions, u'|');
                // The flat text takes its insertions from the back, so that the earlier positions
                // stay right. For abcdef and the positions 1 and 3, this gives abc|def and then
                // a|bc|def.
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
                // Checked before the next edit too, so that a wrong copy is told apart from one
                // that changed later.
                QCOMPARE(copy, flat);
                text.replace(0, 0, u"h"_s);
                flat.insert(0, u'h');
                // The copy must lack the one unit just put in at the front; if it shared storage
                // that was edited in place, it would have grown as well.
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
        // Thirty offsets to start with, the first from 0 to 4 and each later one 1 to 6 above the
        // last, so the list begins strictly ascending.
        for (qsizetype next = random.bounded(5); flat.size() < 30; next += 1 + random.bounded(6)) {
            flat.append(next);
            offsets.append(next);
        }
        for (int step = 0; step < 100; ++step) {
            const qsizetype index = random.bounded(int(flat.size()) + 1);
            // The value in front of the changed place, or 0 at the start. New and moved offsets
            // must not fall below it, since the search by halves needs ascending order.
            const qsizetype floor = index > 0 ? flat[index - 1] : 0;
            if (random.bounded(3) == 0) {
                const qsizetype count = random.bounded(int(std::min<qsizetype>(flat.size() - index, 3)) + 1);
                // The value behind the replaced stretch, the upper limit for new ones. At the end
                // of the list there is none, so 20 above the floor is used.
                const qsizetype ceiling = index + count < flat.size() ? flat[index + count] : floor + 20;
                QList<qsizetype> with;
                for (int i = random.bounded(3); i > 0; --i)
                    with.append(floor + random.bounded(int(ceiling - floor) + 1));
                // The values are drawn between floor and ceiling, both included, so once sorted
                // they fit into the gap. Equal offsets can arise, and the list has to cope with
                // them.
                std::sort(with.begin(), with.end());
                flat.remove(index, count);
                // Makes room with zeros, which the copy on the next line overwrites at once.
                flat.insert(index, with.size(), 0);
                std::copy(with.cbegin(), with.cend(), flat.begin() + index);
                offsets.splice(index, count, with);
            } else {
                const qsizetype room = index < flat.size() ? flat[index] - floor : 0;
                // The shift runs from -room to 7. With 10 in front and 14 at the index, room is 4
                // and the offset moves to between 10 and 21, never below its neighbour. At the end
                // of the list there is nothing to move.
                const qsizetype delta = random.bounded(int(room) + 8) - room;
                for (qsizetype i = index; i < flat.size(); ++i)
                    flat[i] += delta;
                offsets.shiftFrom(index, delta);
            }
            QCOMPARE(offsets.size(), flat.size());
            // The probe goes up to one above the last offset, where the answer is the size of the
            // list. Among equal offsets the first one is expected.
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
        // An append after all the moves must store the value as given, whatever shifts are still
        // pending. It comes before the flat list's append because both read the same last value.
        offsets.append(flat.isEmpty() ? 0 : flat.last() + 1);
        flat.append(flat.isEmpty() ? 0 : flat.last() + 1);
        QCOMPARE(offsets.list(), flat);
    }
}

// The test class uses Q_OBJECT in a .cpp file, so its moc code has to be included after the class,
// as the last line does.
QUILLMERE_TEST_MAIN(TestEditorTextMapping)
} // namespace tst_editortextmapping
#include "tst_editortextmapping.moc"
