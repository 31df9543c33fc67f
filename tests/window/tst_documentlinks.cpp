/*
 * Table-driven checks of the text rules behind links, line jumps, drops and document messages, run
 * without a window. Link rows are compared as short strings that hold kind, label, target and
 * range, so one comparison covers content, order and position. Positions throughout are zero-based
 * UTF-16 offsets, as QString counts them, while rows, columns and jump lines start at one. The
 * drop and targeting tests pass small hand-made lists of notes and tabs to the lookups and check
 * what is refused as well as what is found.
 */
#include <QTest>

#include "documents/markdowndocument.h"
#include "testregistry.h"
#include "window/documentlinks.h"
#include "window/documenttargeting.h"
#include "window/droppeditems.h"

#include <QMimeData>

namespace tst_documentlinks {

// The links list's finder, the jump-to-line input, and what a drop or a caret names.
class TestDocumentLinks : public QObject {
    Q_OBJECT
private slots:
    void collectsLinksInTextOrder_data();
    void collectsLinksInTextOrder();
    void locationsCountUtf16Units();
    void jumpLineInput_data();
    void jumpLineInput();
    void caretOffset_data();
    void caretOffset();
    void dropPrefersFilesAndTakesOnlyKnownNotes();
    void messagesAboutADocumentFindItsTab();
};

using Kind = DocumentLinkItem::Kind;

namespace {

// "kind:label>target@location+length" per link.
QStringList describe(const QList<DocumentLinkItem>& links)
{
    QStringList out;
    for (const DocumentLinkItem& link : links) {
        const QString kind = link.kind == Kind::markdown ? u"md"_qs
            : link.kind == Kind::wikilink                ? u"wiki"_qs
                                                         : u"auto"_qs;
        // arg() fills the lowest-numbered marker left, so the location goes into %4 and the length
        // into %5. A link [a](b) at the start of a text becomes "md:a>b@0+6".
        out << QStringLiteral("%1:%2>%3@%4+%5").arg(kind, link.label, link.target).arg(link.location).arg(link.length);
    }
    return out;
}

} // namespace

void TestDocumentLinks::collectsLinksInTextOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("none") << u"plain words, no links."_qs << QStringList{};
    QTest::newRow("markdown, wikilink alias, bare")
        << u"[a](b) and [[Note|Alias]] see https://example.org/x"_qs
        << QStringList{u"md:a>b@0+6"_qs, u"wiki:Alias>Note@11+14"_qs,
                       u"auto:https://example.org/x>https://example.org/x@30+21"_qs};
    // The address lies inside the markdown link's range, 0 to 27, and gets no entry of its own.
    // The next row shows that a wikilink does not hide an address in this way.
    QTest::newRow("url as markdown target is listed once")
        << u"[site](https://example.org)"_qs << QStringList{u"md:site>https://example.org@0+27"_qs};
    QTest::newRow("url inside a wikilink is listed twice")
        << u"[[https://example.org]]"_qs
        << QStringList{u"wiki:https://example.org>https://example.org@0+23"_qs,
                       u"auto:https://example.org>https://example.org@2+19"_qs};
    // Trimming changes the label and target but not the range: the length of 10 still counts the
    // space and the tab, so the range covers the link as written.
    QTest::newRow("wikilink target trimmed") << u"[[ Note\t]]"_qs << QStringList{u"wiki:Note>Note@0+10"_qs};
    // The space after # is dropped from the target, yet the range keeps its 17 units. The last
    // link has no note name, only a heading, and still counts.
    QTest::newRow("links to a heading, a block and within the note")
        << u"[[Note# Heading]] [[Folder/Note#^b1|see]] [[#Top]]"_qs
        << QStringList{u"wiki:Note#Heading>Note#Heading@0+17"_qs, u"wiki:see>Folder/Note#^b1@18+23"_qs,
                       u"wiki:#Top>#Top@42+8"_qs};
    QTest::newRow("no wikilink without a target or heading") << u"[[]] [[|x]]"_qs << QStringList{};
    // The opening brackets in the code span find no partner on their line, so they must not
    // swallow the real link, which starts at 13 on the next line.
    QTest::newRow("a code span's [[ before a wikilink")
        << u"type `[[`.\n- [[Command palette]]"_qs << QStringList{u"wiki:Command palette>Command palette@13+19"_qs};
    // The innermost opening wins, so the link starts at 5 and not at 0. The alias keeps its
    // spaces, unlike a target.
    QTest::newRow("a bare [[ before a wikilink, alias as written")
        << u"[[ a [[B| bee ]]"_qs << QStringList{u"wiki: bee >B@5+11"_qs};
    // A line feed, a CR LF pair and U+2028 each count as a line end here.
    QTest::newRow("no wikilink across lines")
        << u"[[a\nb]] [[c|d\r\ne]] [[f\u2028g]]"_qs << QStringList{};
    // In a table the bar is written with a backslash. The backslash belongs to neither target nor
    // alias but is part of the range: 2 + 6 + 2 + 5 + 2 makes 17 for the first link.
    QTest::newRow("a table row's escaped bar")
        << u"| [[المخطط\\|الخطة]] | [[Note#Part\\|x]] |"_qs
        << QStringList{u"wiki:الخطة>المخطط@2+17"_qs, u"wiki:x>Note#Part@22+16"_qs};
    // The exclamation mark stays outside, so the range starts at 1.
    QTest::newRow("image from its bracket") << u"![alt](pic.png)"_qs << QStringList{u"md:alt>pic.png@1+14"_qs};
    QTest::newRow("www and mail addresses absolute")
        << u"www.example.de or ada@example.org"_qs
        << QStringList{u"auto:http://www.example.de>http://www.example.de@0+14"_qs,
                       u"auto:mailto:ada@example.org>mailto:ada@example.org@18+15"_qs};
}

void TestDocumentLinks::collectsLinksInTextOrder()
{
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QCOMPARE(describe(DocumentLinks::collectLinks(text)), links);
    // The status bar's count, made without the items, counts the same links.
    QCOMPARE(DocumentLinks::countLinks(text), links.size());
}

void TestDocumentLinks::locationsCountUtf16Units()
{
    const QString text = u"😀😀 [x](y)"_qs;
    const QList<DocumentLinkItem> links = DocumentLinks::collectLinks(text);
    QCOMPARE(links.size(), 1);
    // Each emoji is a surrogate pair, so two of them and a space put the bracket at 2 + 2 + 1 = 5.
    // Counting characters would give 3, and the mid() below would cut the wrong text.
    QCOMPARE(links.first().location, 5);
    QCOMPARE(text.mid(links.first().location, links.first().length), u"[x](y)"_qs);
}

void TestDocumentLinks::jumpLineInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("line"); // 0: nothing is posted
    QTest::newRow("plain") << u"12"_qs << 12;
    QTest::newRow("spaces and breaks") << u"  12\n"_qs << 12;
    QTest::newRow("plus") << u"+12"_qs << 12;
    QTest::newRow("leading zeros") << u"0012"_qs << 12;
    QTest::newRow("zero") << u"0"_qs << 0;
    QTest::newRow("negative") << u"-3"_qs << 0;
    QTest::newRow("trailing letter") << u"12a"_qs << 0;
    QTest::newRow("empty") << QString() << 0;
    // The value does not fit a 32-bit int and must be refused, not wrapped round or cut to the
    // largest line.
    QTest::newRow("beyond int") << u"99999999999"_qs << 0;
    QTest::newRow("inner space") << u"1 2"_qs << 0;
}

void TestDocumentLinks::jumpLineInput()
{
    QFETCH(QString, input);
    QFETCH(int, line);
    // A refused input gives an empty optional, which value_or() turns into the 0 the rows use.
    QCOMPARE(DocumentLinks::jumpLine(input).value_or(0), line);
}

void TestDocumentLinks::caretOffset_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<qint64>("column");
    QTest::addColumn<qsizetype>("offset");
    QTest::newRow("start") << u"abc"_qs << qint64(1) << qint64(1) << qsizetype(0);
    // The second line starts at offset 3, and column 2 is one unit further on: 4.
    QTest::newRow("second line") << u"ab\ncd"_qs << qint64(2) << qint64(2) << qsizetype(4);
    QTest::newRow("crlf is one break") << u"ab\r\ncd"_qs << qint64(2) << qint64(1) << qsizetype(4);
    // The column is held to the end of its own line, so the caret stays at 2, before the break,
    // and does not run on into the next line.
    QTest::newRow("column past the line") << u"ab\ncd"_qs << qint64(1) << qint64(40) << qsizetype(2);
    // A row that does not exist gives the end of the text, here its length of 5.
    QTest::newRow("row past the end") << u"ab\ncd"_qs << qint64(9) << qint64(1) << qsizetype(5);
    // Columns count UTF-16 units too: column 3 is two units in, just behind the emoji's pair and
    // before the x.
    QTest::newRow("emoji counts two units") << u"😀x\nz"_qs << qint64(1) << qint64(3) << qsizetype(2);
    // The old form, row * 10000 + column, would land far past this text's end.
    QTest::newRow("row 3") << u"a\nb\nccc"_qs << qint64(3) << qint64(2) << qsizetype(5);
}

void TestDocumentLinks::caretOffset()
{
    QFETCH(QString, text);
    QFETCH(qint64, row);
    QFETCH(qint64, column);
    QFETCH(qsizetype, offset);
    QCOMPARE(DroppedItems::offsetOf(text, row, column), offset);
}

void TestDocumentLinks::dropPrefersFilesAndTakesOnlyKnownNotes()
{
    // The first note has an id of its own and the second is known by its path, the two forms that
    // noteForText() has to match.
    const QList<VaultNoteRef> notes{
        {u"abc-123"_qs, u"Idea"_qs, u"ideas/idea.md"_qs, u"/v/ideas/idea.md"_qs},
        {u"path:plain.md"_qs, u"plain"_qs, u"plain.md"_qs, u"/v/plain.md"_qs},
    };
    // Offers a local file, a web address and the file's path as text, all in one drop. Only the
    // local file may come out.
    QMimeData fileManagerDrop;
    fileManagerDrop.setUrls({QUrl::fromLocalFile(u"/tmp/a b.md"_qs), QUrl(u"https://example.org/x.md"_qs)});
    fileManagerDrop.setText(u"/tmp/a b.md"_qs);
    QCOMPARE(DroppedItems::localFiles(fileManagerDrop), QStringList{u"/tmp/a b.md"_qs});

    QCOMPARE(DroppedItems::noteForText(u"abc-123"_qs, notes)->relativePath, u"ideas/idea.md"_qs);
    QCOMPARE(DroppedItems::noteForText(u"path:plain.md"_qs, notes)->title, u"plain"_qs);
    // The sidebar drags a note with an id of its own by its path as well.
    QCOMPARE(DroppedItems::noteForText(u"path:ideas/idea.md"_qs, notes)->noteId, u"abc-123"_qs);
    // Text that names no listed note gives nothing, even if it looks like a path, is the bare
    // "path:" prefix, or is empty. Ordinary dragged text is therefore not taken for a note.
    QVERIFY(!DroppedItems::noteForText(u"/tmp/a b.md"_qs, notes));
    QVERIFY(!DroppedItems::noteForText(u"path:"_qs, notes));
    QVERIFY(!DroppedItems::noteForText(QString(), notes));
}

void TestDocumentLinks::messagesAboutADocumentFindItsTab()
{
    const auto doc = [](const QString& title) {
        return std::make_shared<MarkdownDocument>(title, QString(), Timestamp{});
    };
    // A tab's own id differs from its document's id. The lookup takes the document's id and hands
    // back the tab, so the checks compare tab ids.
    const QList<WorkspaceTab> tabs{{QUuid::createUuid(), std::nullopt, doc(u"one"_qs)},
                                   {QUuid::createUuid(), std::nullopt, doc(u"two"_qs)}};
    // Upper case without braces is one of several spellings of the same id. The checks below also
    // use lower case and braces, so ids must be compared as UUIDs and not as strings.
    const QString second = tabs[1].document()->id().toString(QUuid::WithoutBraces).toUpper();
    QCOMPARE(DocumentTargeting::tabForDocumentID(tabs, second)->id(), tabs[1].id());
    QCOMPARE(DocumentTargeting::tabForDocumentID(tabs, second.toLower())->id(), tabs[1].id());
    // A well-formed id that belongs to no tab and a text that is no id at all both give an empty
    // result.
    QVERIFY(!DocumentTargeting::tabForDocumentID(tabs, QUuid::createUuid().toString()));
    QVERIFY(!DocumentTargeting::tabForDocumentID(tabs, u"not a uuid"_qs));
    // The same reading for the one document a message names.
    const auto& document = tabs[1].document();
    QVERIFY(DocumentTargeting::isDocument(document, second));
    QVERIFY(DocumentTargeting::isDocument(document, u"{"_qs + second.toLower() + u"}"_qs));
    QVERIFY(!DocumentTargeting::isDocument(tabs[0].document(), second));
    // A missing document matches no id, and an empty id matches no document, so neither case can
    // pass for a hit.
    QVERIFY(!DocumentTargeting::isDocument(nullptr, second));
    QVERIFY(!DocumentTargeting::isDocument(document, QString()));
}

QUILLMERE_TEST_GUILESS_MAIN(TestDocumentLinks)
} // namespace tst_documentlinks
#include "tst_documentlinks.moc"
