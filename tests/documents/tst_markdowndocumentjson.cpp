/*
 * Checks when two MarkdownDocument objects count as equal, which JSON bytes a document and its
 * cloud binding are written as, and which input their decoders turn down. Values from the fixture,
 * such as sampleId and sampleBinding, feed both the objects and the literal JSON, so changing them
 * there breaks the expected strings here. Objects go out through toJson and jsonBytes and come
 * back through decode, which is handed the type's own fromJson and gives a false result on
 * refusal. Where a _data function exists, it fills the rows that the test of the same name fetches
 * one at a time.
 */
#include "markdowndocumentfixture.h"
#include "testregistry.h"

namespace tst_markdowndocumentjson {

using namespace markdowndocumentfixture;

// A document as a record: equality, its JSON form and what decoding refuses, the cloud
// binding's JSON, and the modes' stored values.
class TestMarkdownDocumentJson : public MarkdownDocumentTest {
    Q_OBJECT
private slots:
    // Qt Test looks for a slot of this name and runs it once before the first test. The call is
    // qualified because a plain initTestCase() would call this same function without end.
    void initTestCase() { MarkdownDocumentTest::initTestCase(); }
    void equality_data();
    void equality();
    void equalityByCanonicalEquivalence();
    void jsonForm();
    void jsonDecodingDefaults();
    void jsonDecodingFailures_data();
    void jsonDecodingFailures();
    void bindingJson();
    void bindingJsonFailures_data();
    void bindingJsonFailures();
    void modeRawValues();
};

// Rows marked true are state that belongs to an editing session or to the file on disk and is left
// out of equality. Rows marked false are the record itself. Each string must match a branch in
// equality(): a misspelt one would change nothing, and a row expecting true would still pass.
void TestMarkdownDocumentJson::equality_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("equal");
    QTest::newRow("nothing") << u"nothing"_qs << true;
    QTest::newRow("file") << u"file"_qs << true;
    QTest::newRow("mode") << u"mode"_qs << true;
    QTest::newRow("caret") << u"caret"_qs << true;
    QTest::newRow("checksum") << u"checksum"_qs << true;
    QTest::newRow("modified") << u"modified"_qs << true;
    QTest::newRow("caches") << u"caches"_qs << true;
    QTest::newRow("id") << u"id"_qs << false;
    QTest::newRow("title") << u"title"_qs << false;
    QTest::newRow("content") << u"content"_qs << false;
    QTest::newRow("lastModified") << u"lastModified"_qs << false;
    QTest::newRow("templateMetadata") << u"templateMetadata"_qs << false;
    QTest::newRow("workspaceBinding") << u"workspaceBinding"_qs << false;
}

void TestMarkdownDocumentJson::equality()
{
    QFETCH(QString, change);
    QFETCH(bool, equal);
    const auto a = std::make_shared<MarkdownDocument>(sampleId, u"Plan"_qs, u"text"_qs, sampleDate, u"/a/Plan.md"_qs,
                                                      sampleMetadata(), sampleBinding());
    // The id is handed to the constructor, so this change is made here and has no branch in the
    // chain below.
    const QUuid otherId = change == u"id" ? UuidText::random() : sampleId;
    const auto b = std::make_shared<MarkdownDocument>(otherId, u"Plan"_qs, u"text"_qs, sampleDate, u"/a/Plan.md"_qs,
                                                      sampleMetadata(), sampleBinding());
    // The differences are kept small on purpose: a title that differs only in case, one trailing
    // space in the content and one millisecond in the date must each be enough to make the
    // documents unequal.
    if (change == u"file")
        b->setFileURL(u"/elsewhere/Plan.txt"_qs);
    else if (change == u"mode")
        b->setMode(DocumentMode::plainText);
    else if (change == u"caret")
        b->updateCursorPosition(4, 2);
    else if (change == u"checksum")
        b->setLastKnownDiskChecksum(MarkdownDocument::checksum(u"text"_qs));
    else if (change == u"modified")
        b->setIsModified(true);
    else if (change == u"caches")
        fillCaches(*b);
    else if (change == u"title")
        b->setTitle(u"plan"_qs);
    else if (change == u"content")
        b->setContent(u"text "_qs);
    else if (change == u"lastModified")
        b->setLastModified(sampleDate.addingSeconds(0.001));
    else if (change == u"templateMetadata")
        b->setTemplateMetadata(std::nullopt);
    else if (change == u"workspaceBinding") {
        // One optional field inside the binding changes while the repository and path stay the
        // same, so equality has to look into the binding and not just at whether there is one.
        auto binding = sampleBinding();
        binding.revisionID = u"r2"_qs;
        b->setWorkspaceBinding(binding);
    }
    // Asked from both sides, once by operator and once by equals(), so the two must agree and the
    // order of the operands must not matter.
    QCOMPARE(*a == *b, equal);
    QCOMPARE(b->equals(*a), equal);
}

void TestMarkdownDocumentJson::equalityByCanonicalEquivalence()
{
    // "é" precomposed and as "e" with a combining acute accent.
    const MarkdownDocument a(sampleId, u"Caf\u00e9"_qs, u"caf\u00e9"_qs, sampleDate);
    // QString's own comparison goes by UTF-16 units and would call these different: the content is
    // 4 units long in the first document and 5 in the second. Id and date are the same in both, so
    // the result hangs on how title and content are compared.
    const MarkdownDocument b(sampleId, u"Cafe\u0301"_qs, u"cafe\u0301"_qs, sampleDate);
    QVERIFY(a == b);
}

// Compares whole byte strings, so key order, number format and the upper-case id are all part of
// what is pinned. The first document has the optional parts unset, the second has them filled and
// is then decoded again.
void TestMarkdownDocumentJson::jsonForm()
{
    MarkdownDocument d(sampleId, u"Plan"_qs, u"# Plan\n"_qs, Timestamp::fromSecondsSinceReference(700000000.5));
    d.setMode(DocumentMode::plainText);
    d.setCursorPosition(20003);
    // A missing file is written as null, while missing template metadata and a missing binding
    // leave their keys out altogether.
    QCOMPARE(jsonBytes(d.toJson()),
             QByteArray(R"({"id":"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11","title":"Plan","content":"# Plan\n",)"
                        R"("lastModified":700000000.5,"fileURL":null,"cursorPosition":20003,"isModified":false,)"
                        R"("mode":"plainText"})"));

    const auto full = std::make_shared<MarkdownDocument>(sampleId, u"Plan"_qs, u"body"_qs, sampleDate,
                                                         u"/home/u/Plan.md"_qs, sampleMetadata(), sampleBinding());
    full->setIsModified(true);
    full->setMode(DocumentMode::json);
    // Row and column are folded into one number, row times 10000 plus column: 2 and 9 give the
    // 20009 expected below.
    full->updateCursorPosition(2, 9);
    // Set only to show that it stays out of the JSON: the expected bytes have no key for it.
    full->setLastKnownDiskChecksum(u"abc"_qs);
    const QByteArray bytes = jsonBytes(full->toJson());
    QCOMPARE(
        bytes,
        QByteArray(
            R"({"id":"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11","title":"Plan","content":"body",)"
            R"("lastModified":700000000.5,"fileURL":"/home/u/Plan.md","cursorPosition":20009,)"
            R"("isModified":true,"templateMetadata":{"templateID":"meeting-notes","templateMode":"attached"},)"
            R"("workspaceBinding":{"repositoryID":"repo-1","documentPath":"notes/plan.md","softLockEnabled":true},)"
            R"("mode":"json"})"));

    const auto decoded = decode<std::shared_ptr<MarkdownDocument>>(bytes, &MarkdownDocument::fromJson);
    QVERIFY(decoded);
    const auto& back = *decoded;
    // The pointers are dereferenced because comparing them directly would compare addresses.
    // Equality passes over file, mode, caret and modified flag, so those are checked one by one
    // afterwards.
    QVERIFY(*back == *full);
    QCOMPARE(back->fileURL(), full->fileURL());
    QCOMPARE(back->mode(), DocumentMode::json);
    QCOMPARE(back->cursorPosition(), 20009);
    QVERIFY(back->isModified());
    // Row and column are not stored; neither is the checksum.
    QCOMPARE(back->cursorRow(), 1);
    QCOMPARE(back->cursorColumn(), 1);
    QCOMPARE(back->lastKnownDiskChecksum(), std::nullopt);
    QVERIFY(templateCachesEmpty(*back));
    QVERIFY(statsCacheEmpty(*back));
}

void TestMarkdownDocumentJson::jsonDecodingDefaults()
{
    // Only the required keys are given, plus a null fileURL and an unknown key, which must be
    // passed over. The id is in lower case here and must still read as sampleId.
    const auto decoded = decode<std::shared_ptr<MarkdownDocument>>(
        R"({"id":"0f6c2a7e-52b8-4e0b-9d0c-3a1f9f6b2c11","title":"T","content":"","lastModified":0,"fileURL":null,"other":1})",
        &MarkdownDocument::fromJson);
    QVERIFY(decoded);
    const auto& d = *decoded;
    QCOMPARE(d->id(), sampleId);
    QCOMPARE(d->mode(), DocumentMode::markdown);
    QCOMPARE(d->cursorPosition(), 0);
    QVERIFY(!d->isModified());
    QCOMPARE(d->fileURL(), std::nullopt);
    QCOMPARE(d->templateMetadata(), std::nullopt);
    QCOMPARE(d->workspaceBinding(), std::nullopt);
    // A stored 0 is the same moment as a default-constructed Timestamp, because the number counts
    // seconds from the reference date.
    QCOMPARE(d->lastModified(), Timestamp());
}

void TestMarkdownDocumentJson::jsonDecodingFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    // Left without its closing brace so that a row can add one bad field and close the object.
    // What comes before is valid, so the added field alone must cause the refusal.
    const QByteArray head =
        R"({"id":"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11","title":"T","content":"c","lastModified":1)";
    QTest::newRow("mode in another case") << head + R"(,"mode":"Markdown"})";
    QTest::newRow("unknown mode") << head + R"(,"mode":"plain"})";
    QTest::newRow("mode not a string") << head + R"(,"mode":1})";
    QTest::newRow("relative fileURL") << head + R"(,"fileURL":"notes/a.md"})";
    QTest::newRow("fileURL not a string") << head + R"(,"fileURL":7})";
    // A fraction is refused and not rounded to a whole position.
    QTest::newRow("fractional cursor") << head + R"(,"cursorPosition":1.5})";
    QTest::newRow("isModified as text") << head + R"(,"isModified":"yes"})";
    // An error inside a nested object fails the whole document; it is not loaded without its
    // template metadata. The next row asks the same of the binding.
    QTest::newRow("bad template mode") << head + R"(,"templateMetadata":{"templateMode":"Attached"}})";
    QTest::newRow("binding without path")
        << head + R"(,"workspaceBinding":{"repositoryID":"r","softLockEnabled":false}})";
    // From here on a required key is missing or spoiled, so these rows spell out the whole text
    // and cannot build on head.
    QTest::newRow("missing id") << QByteArray(R"({"title":"T","content":"c","lastModified":1})");
    QTest::newRow("bad id") << QByteArray(R"({"id":"nope","title":"T","content":"c","lastModified":1})");
    QTest::newRow("missing title") << QByteArray(
        R"({"id":"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11","content":"c","lastModified":1})");
    QTest::newRow("null content") << QByteArray(
        R"({"id":"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11","title":"T","content":null,"lastModified":1})");
    QTest::newRow("missing lastModified")
        << QByteArray(R"({"id":"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11","title":"T","content":"c"})");
    QTest::newRow("not an object") << QByteArray(R"(["id"])");
}

void TestMarkdownDocumentJson::jsonDecodingFailures()
{
    QFETCH(QByteArray, json);
    QVERIFY(!decode<std::shared_ptr<MarkdownDocument>>(json, &MarkdownDocument::fromJson));
}

void TestMarkdownDocumentJson::bindingJson()
{
    CloudWorkspaceBinding b = sampleBinding();
    b.revisionID = u"rev-7"_qs;
    b.permission = u"write"_qs;
    b.lockToken = u"tok"_qs;
    // A quarter of a second is exact in binary floating point, so both the written digits and the
    // comparison after decoding can be exact.
    b.lockExpiresAt = Timestamp::fromSecondsSinceReference(800000000.25);
    const QByteArray bytes = jsonBytes(b.toJson());
    QCOMPARE(
        bytes,
        QByteArray(R"({"repositoryID":"repo-1","documentPath":"notes/plan.md","revisionID":"rev-7",)"
                   R"("permission":"write","softLockEnabled":true,"lockToken":"tok","lockExpiresAt":800000000.25})"));
    const auto back = decode<CloudWorkspaceBinding>(bytes, &CloudWorkspaceBinding::fromJson);
    QVERIFY(back);
    QCOMPARE(*back, b);

    // An explicit null, as for revisionID, and an absent key, as for lockExpiresAt, must both read
    // as unset.
    const auto minimal = decode<CloudWorkspaceBinding>(
        R"({"repositoryID":"r","documentPath":"p","softLockEnabled":false,"revisionID":null})",
        &CloudWorkspaceBinding::fromJson);
    QVERIFY(minimal);
    QCOMPARE(minimal->revisionID, std::nullopt);
    QCOMPARE(minimal->lockExpiresAt, std::nullopt);
    QVERIFY(!minimal->softLockEnabled);

    CloudWorkspaceBinding other = b;
    other.lockExpiresAt.reset();
    QVERIFY(!(other == b));
    // Started afresh from b, since the cleared expiry would otherwise still make the two differ
    // and the flag would go untested.
    other = b;
    other.softLockEnabled = false;
    QVERIFY(!(other == b));
}

// The first three rows each drop one required key. The last has them and fails on an optional
// field of the wrong type, so a bad optional value is refused and not treated as unset.
void TestMarkdownDocumentJson::bindingJsonFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no repositoryID") << QByteArray(R"({"documentPath":"p","softLockEnabled":true})");
    QTest::newRow("no documentPath") << QByteArray(R"({"repositoryID":"r","softLockEnabled":true})");
    QTest::newRow("no softLockEnabled") << QByteArray(R"({"repositoryID":"r","documentPath":"p"})");
    QTest::newRow("date as text") << QByteArray(
        R"({"repositoryID":"r","documentPath":"p","softLockEnabled":true,"lockExpiresAt":"2024"})");
}

void TestMarkdownDocumentJson::bindingJsonFailures()
{
    QFETCH(QByteArray, json);
    QVERIFY(!decode<CloudWorkspaceBinding>(json, &CloudWorkspaceBinding::fromJson));
}

void TestMarkdownDocumentJson::modeRawValues()
{
    QStringList raw;
    for (const DocumentMode m : allCases<DocumentMode>())
        raw << rawValue(m);
    // The order is that of allCases, so reordering the modes fails here as well as renaming one.
    QCOMPARE(raw, (QStringList{u"markdown"_qs, u"plainText"_qs, u"json"_qs}));
    // Stored values are matched with their exact case, whereas the extensions below are matched in
    // any case.
    QCOMPARE(fromRawValue<DocumentMode>(u"plaintext"_qs), std::nullopt);
    QCOMPARE(DocumentModes::forExtension(u"MD"), DocumentMode::markdown);
    QCOMPARE(DocumentModes::forExtension(u"Json5"), DocumentMode::json);
    // An unknown extension falls back to plain text, as does an empty one; it is not matched by
    // its beginning "md".
    QCOMPARE(DocumentModes::forExtension(u"mdx"), DocumentMode::plainText);
    QCOMPARE(DocumentModes::forExtension(u""), DocumentMode::plainText);
    // The dot belongs to the folder. The file itself is called "notes" and has no extension.
    QCOMPARE(DocumentModes::forPath(u"/a.md/notes"), DocumentMode::plainText);
}

QUILLMERE_TEST_GUILESS_MAIN(TestMarkdownDocumentJson)
} // namespace tst_markdowndocumentjson
#include "tst_markdowndocumentjson.moc"
