/*
 * Pins down what equality, identity and copying mean for the small records behind a workspace.
 * Tabs are compared by id alone and share their document when copied, while note references,
 * backlinks, links, properties and sync summaries are compared by their values, even where two of
 * them have the same id. The tests also cover when a tab counts as empty and untitled, and how
 * property types are read from and written to text and JSON. Two helpers supply a new document and
 * a fixed note reference.
 */
#include <QSet>
#include <QTest>

#include "documents/backlinkitem.h"
#include "documents/documentlink.h"
#include "documents/documentproperty.h"
#include "documents/documentpropertytype.h"
#include "documents/markdowndocument.h"
#include "documents/mirrorsyncsummary.h"
#include "documents/vaultnoteref.h"
#include "documents/workspacetab.h"
#include "foundation/uuidtext.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_workspacerecords {

namespace {

// Each call makes a separate document, so two tabs share one only if a test passes the same
// pointer to both.
std::shared_ptr<MarkdownDocument> newDocument(const QString& content = QString())
{
    return std::make_shared<MarkdownDocument>(u"Untitled"_qs, content, Timestamp::now());
}

VaultNoteRef sampleRef()
{
    // The fields are filled by position. The last two are the relative and the absolute path, and
    // tests that move the note have to change both.
    return VaultNoteRef{u"abc"_qs, u"My Note"_qs, u"Projects/plan.md"_qs, u"/vault/Projects/plan.md"_qs};
}

} // namespace

class TestWorkspaceRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tabIdentity();
    void tabCopySharesTheDocument();
    void isEmptyUntitled_data();
    void isEmptyUntitled();
    void propertyTypeFromRawValue_data();
    void propertyTypeFromRawValue();
    void propertyTypeJson();
    void propertyIdentity();
    void noteRefEquality();
    void backlinkEquality();
    void linkIdAndEquality();
    void mirrorSummaryEquality();
};

void TestWorkspaceRecords::initTestCase()
{
    TestEnvironment::isolate();
}

void TestWorkspaceRecords::tabIdentity()
{
    const QUuid id = UuidText::random();
    const WorkspaceTab a(id, sampleRef(), newDocument(u"a"_qs), true, 120.5, TextRange{3, 4});
    // Shares only the id with the first tab; note reference, document, pin, scroll position and
    // selection all differ, and the two still have to be equal.
    const WorkspaceTab b(id, std::nullopt, newDocument(u"b"_qs), false, 0);
    QVERIFY(a == b);

    const auto shared = newDocument();
    // The reverse case: everything but the id is the same, down to the document pointer, and the
    // tabs must differ.
    const WorkspaceTab c(UuidText::random(), std::nullopt, shared);
    const WorkspaceTab d(UuidText::random(), std::nullopt, shared);
    QVERIFY(!(c == d));
    QCOMPARE(a.id(), id);
    QCOMPARE(a.selectedRange(), std::optional<TextRange>(TextRange{3, 4}));
    QCOMPARE(a.scrollY(), 120.5);
    QVERIFY(a.isPinned());
    QCOMPARE(a.noteRef(), std::optional<VaultNoteRef>(sampleRef()));
}

void TestWorkspaceRecords::tabCopySharesTheDocument()
{
    WorkspaceTab tab(UuidText::random(), std::nullopt, newDocument());
    // Copies the tab's own values but only the pointer to the document. Pin and scroll position
    // can therefore change in the copy alone, while an edit of the content shows in both tabs.
    WorkspaceTab copy = tab;
    copy.setIsPinned(true);
    copy.setScrollY(40);
    QVERIFY(!tab.isPinned());
    QCOMPARE(tab.scrollY(), 0.0);
    // Compares the addresses, since equal content would not prove that the document is shared.
    QCOMPARE(copy.document().get(), tab.document().get());
    copy.document()->setContent(u"shared"_qs);
    QCOMPARE(tab.document()->content(), u"shared"_qs);
}

void TestWorkspaceRecords::isEmptyUntitled_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("emptyUntitled");
    QTest::newRow("empty") << QString() << false << false << true;
    QTest::newRow("spaces and line breaks") << u"  \n\t\r\n  "_qs << false << false << true;
    // White space beyond ASCII counts as empty too: no-break and ideographic space, line and
    // paragraph separator, next line and vertical tab.
    QTest::newRow("other separators") << u"\u00a0\u3000\u2028\u2029\u0085\u000b"_qs << false << false << true;
    QTest::newRow("a letter") << u" \n x \n"_qs << false << false << false;
    // Unicode does not class the zero-width space as white space, so this content is not empty
    // although nothing can be seen.
    QTest::newRow("zero-width space") << u"\u200b"_qs << false << false << false;
    // Lies outside the Basic Multilingual Plane and takes two UTF-16 units, neither of which may
    // be taken for white space.
    QTest::newRow("emoji") << u"\U0001F600"_qs << false << false << false;
    // This row and the next have blank content, so the file or the modified flag alone has to turn
    // the answer to false.
    QTest::newRow("with a file") << u"  \n"_qs << true << false << false;
    QTest::newRow("modified") << u"  \n"_qs << false << true << false;
}

void TestWorkspaceRecords::isEmptyUntitled()
{
    QFETCH(QString, content);
    QFETCH(bool, hasFile);
    QFETCH(bool, modified);
    QFETCH(bool, emptyUntitled);
    const auto document = newDocument(content);
    if (hasFile)
        document->setFileURL(u"/home/u/Untitled.md"_qs);
    // Set after the content and the file, so that the row's value stands whatever those steps do
    // to the flag.
    document->setIsModified(modified);
    const WorkspaceTab tab(UuidText::random(), std::nullopt, document);
    QCOMPARE(tab.isEmptyUntitled(), emptyUntitled);
}

void TestWorkspaceRecords::propertyTypeFromRawValue_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<std::optional<DocumentPropertyType>>("type");
    QTest::newRow("text") << u"text"_qs << std::optional(DocumentPropertyType::text);
    QTest::newRow("list") << u"list"_qs << std::optional(DocumentPropertyType::list);
    QTest::newRow("number") << u"number"_qs << std::optional(DocumentPropertyType::number);
    QTest::newRow("checkbox") << u"checkbox"_qs << std::optional(DocumentPropertyType::checkbox);
    QTest::newRow("date") << u"date"_qs << std::optional(DocumentPropertyType::date);
    QTest::newRow("tags") << u"tags"_qs << std::optional(DocumentPropertyType::tags);
    // The spelling has to match exactly: a capital letter, a shortened word, an empty string or a
    // leading space gives no type, with no trimming and no fallback to text.
    QTest::newRow("Text") << u"Text"_qs << std::optional<DocumentPropertyType>();
    QTest::newRow("tag") << u"tag"_qs << std::optional<DocumentPropertyType>();
    QTest::newRow("empty") << QString() << std::optional<DocumentPropertyType>();
    QTest::newRow("padded") << u" text"_qs << std::optional<DocumentPropertyType>();
}

void TestWorkspaceRecords::propertyTypeFromRawValue()
{
    QFETCH(QString, raw);
    QFETCH(std::optional<DocumentPropertyType>, type);
    QCOMPARE(fromRawValue<DocumentPropertyType>(raw), type);

    // The same through the JSON form.
    const auto decoded = DocumentPropertyTypes::fromJson(QJsonValue(raw));
    // Compared before the value is read, because an empty optional must not be dereferenced.
    // Unknown spellings end here; known ones are also turned back into text and have to give the
    // same string.
    QCOMPARE(decoded.has_value(), type.has_value());
    if (type) {
        QCOMPARE(*decoded, *type);
        QCOMPARE(rawValue(*type), raw);
    }
}

void TestWorkspaceRecords::propertyTypeJson()
{
    QStringList raw;
    for (const DocumentPropertyType t : allCases<DocumentPropertyType>())
        raw << rawValue(t);
    // Fixes both the spellings and their order. The extra parentheses keep the macro from taking
    // the commas inside the braces for separators between its arguments.
    QCOMPARE(raw, (QStringList{u"text"_qs, u"list"_qs, u"number"_qs, u"checkbox"_qs, u"date"_qs, u"tags"_qs}));
    QCOMPARE(DocumentPropertyTypes::toJson(DocumentPropertyType::checkbox).toJson(), QByteArray("\"checkbox\""));
    // A number and a JSON null are not strings, so both give no type.
    QVERIFY(!DocumentPropertyTypes::fromJson(QJsonValue(3)));
    QVERIFY(!DocumentPropertyTypes::fromJson(QJsonValue()));
    // The two calls form one range only as long as allCases() refers to the same sequence each
    // time; returning a fresh container by value would break this.
    const QSet<DocumentPropertyType> set(allCases<DocumentPropertyType>().begin(),
                                         allCases<DocumentPropertyType>().end());
    // Six entries remain, so no two types are equal to each other and none is dropped.
    QCOMPARE(set.size(), 6);
}

void TestWorkspaceRecords::propertyIdentity()
{
    const DocumentProperty a(u"status"_qs, u"done"_qs, DocumentPropertyType::text);
    DocumentProperty b(u"status"_qs, u"done"_qs, DocumentPropertyType::tags);
    // Key and value are the same and the type differs, so the type takes no part in the id. It
    // does take part in equality, as the next check shows.
    QCOMPARE(a.id(), b.id());
    QVERIFY(!(a == b));
    b.setType(DocumentPropertyType::text);
    QVERIFY(a == b);
    b.setValue(u"open"_qs);
    QVERIFY(!(a == b));
    QCOMPARE(b.key(), u"status"_qs);
}

void TestWorkspaceRecords::noteRefEquality()
{
    const VaultNoteRef a = sampleRef();
    VaultNoteRef moved = a;
    moved.relativePath = u"Archive/plan.md"_qs;
    moved.absolutePath = u"/vault/Archive/plan.md"_qs;
    // The same frontmatter id: one identity, two different values.
    QCOMPARE(moved.id(), a.id());
    QVERIFY(!(moved == a));

    // Canonically equivalent texts are equal and hash alike.
    VaultNoteRef composed{u"n"_qs, u"Caf\u00e9"_qs, u"Caf\u00e9.md"_qs, u"/v/Caf\u00e9.md"_qs};
    VaultNoteRef decomposed{u"n"_qs, u"Cafe\u0301"_qs, u"Cafe\u0301.md"_qs, u"/v/Cafe\u0301.md"_qs};
    QVERIFY(composed == decomposed);
    // Equal values need equal hashes under the same seed, or a QSet could keep both.
    QCOMPARE(qHash(composed, 7), qHash(decomposed, 7));
    QSet<VaultNoteRef> set{composed, decomposed, a, moved};
    // Four go in and three remain: the two spellings of the café note become one, while the
    // original and the moved note stay apart in spite of their common id.
    QCOMPARE(set.size(), 3);
}

void TestWorkspaceRecords::backlinkEquality()
{
    const BacklinkItem a{u"src-Ideas||57"_qs, sampleRef(), u"see [[Ideas]]"_qs, std::nullopt};
    BacklinkItem b = a;
    QVERIFY(a == b);
    // Changes a field of the nested note reference only, so the comparison has to reach into the
    // source. The backlink's id stays the same.
    b.source.absolutePath = u"/other/Projects/plan.md"_qs;
    QVERIFY(!(a == b));
    // Restores all fields, so that the alias is the only difference in the last check.
    b = a;
    b.alias = QString();
    QVERIFY(!(a == b)); // an empty alias is not an absent one
}

void TestWorkspaceRecords::linkIdAndEquality()
{
    // The id is target, alias and start position joined by bars.
    QCOMPARE(DocumentLink::makeId(u"Ideas"_qs, u"my idea"_qs, 120), u"Ideas|my idea|120"_qs);
    // An absent alias leaves its place empty but keeps both bars, so the position remains the
    // third part.
    QCOMPARE(DocumentLink::makeId(u"Ideas"_qs, std::nullopt, 57), u"Ideas||57"_qs);

    // The range holds start and length: "[[Ideas]]" is nine characters long and starts at 57. The
    // second link has the same target at 90, and so differs in both id and range.
    const DocumentLink first{DocumentLink::makeId(u"Ideas"_qs, std::nullopt, 57), u"Ideas"_qs, std::nullopt, {57, 9}};
    const DocumentLink second{DocumentLink::makeId(u"Ideas"_qs, std::nullopt, 90), u"Ideas"_qs, std::nullopt, {90, 9}};
    QVERIFY(!(first == second));
    DocumentLink same = first;
    QVERIFY(same == first);
    // The id contains the start but not the length, so it stays the same here; equality has to
    // look at the range as well.
    same.range.length = 10;
    QVERIFY(!(same == first));
}

void TestWorkspaceRecords::mirrorSummaryEquality()
{
    const MirrorSyncSummary a{u"ws-1"_qs, 3, 4, 5, 1};
    // The parentheses around each temporary are needed, because the preprocessor would otherwise
    // split the macro's argument at the commas inside the braces.
    QVERIFY(a == (MirrorSyncSummary{u"ws-1"_qs, 3, 4, 5, 1}));
    // From here on each line changes exactly one of the five values, so a field left out of the
    // comparison makes its own line fail.
    QVERIFY(!(a == (MirrorSyncSummary{u"ws-2"_qs, 3, 4, 5, 1})));
    QVERIFY(!(a == (MirrorSyncSummary{u"ws-1"_qs, 0, 4, 5, 1})));
    QVERIFY(!(a == (MirrorSyncSummary{u"ws-1"_qs, 3, 0, 5, 1})));
    QVERIFY(!(a == (MirrorSyncSummary{u"ws-1"_qs, 3, 4, 0, 1})));
    QVERIFY(!(a == (MirrorSyncSummary{u"ws-1"_qs, 3, 4, 5, 0})));
}

QUILLMERE_TEST_GUILESS_MAIN(TestWorkspaceRecords)
} // namespace tst_workspacerecords
#include "tst_workspacerecords.moc"
