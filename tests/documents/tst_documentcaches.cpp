/*
 * Checks when a document drops the values it derives from its text and when it keeps them. Several
 * tests read a derived value, look at the matching cached accessor, change one input and look
 * again, so the order of reads and edits matters: a read may fill a cache anew. Others follow the
 * way between front matter and properties, and the comment block written at a document's end.
 */
#include <QTest>

#include "documents/markdowndocument.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_documentcaches {

// The derived values a document caches follow its content, title and binding.
class TestDocumentCaches : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void statisticsFollowTheContentOnly();
    void templateDetectionFollowsContentTitleAndBinding();
    void propertiesAreWrittenThroughTheContent();
    void propertiesOfALongFirstLine_data();
    void propertiesOfALongFirstLine();
    void noteIdentityAndLinks();
    void metaBlockIsRebuiltForBoundDocumentsOnly();
};

namespace {
std::shared_ptr<MarkdownDocument> document(const QString& content, const QString& title = u"Note"_qs)
{
    return std::make_shared<MarkdownDocument>(title, content, Timestamp::now());
}
} // namespace

void TestDocumentCaches::statisticsFollowTheContentOnly()
{
    auto doc = document(u"one two three\nfour https://example.org [[Link]]\n"_qs);
    const DocumentStatsCore first = doc->documentStatsCore();
    // The address and [[Link]] count as one word each, which with one, two, three and four makes
    // 6. The same two are the 2 links.
    QCOMPARE(first.words, qint64(6));
    QCOMPARE(first.lines, qint64(3)); // a final line feed starts an empty line
    QCOMPARE(first.linkCount, qint64(2));
    QVERIFY(doc->cachedDocumentStatsCore().has_value());

    doc->setTitle(u"Other"_qs); // the title plays no part
    QVERIFY(doc->cachedDocumentStatsCore().has_value());
    doc->updateCursorPosition(2, 5);
    const DocumentStats stats = doc->documentStats();
    QCOMPARE(stats.cursorRow, qint64(2));
    QCOMPARE(stats.cursorColumn, qint64(5));
    QCOMPARE(stats.words, first.words);

    doc->updateContent(u"just one"_qs);
    // The edit only drops the value; the next read counts again.
    QVERIFY(!doc->cachedDocumentStatsCore().has_value());
    QCOMPARE(doc->documentStatsCore().words, qint64(2));
}

void TestDocumentCaches::templateDetectionFollowsContentTitleAndBinding()
{
    auto doc = document(u"---\ntemplate_id: recipe-starter\ntemplate_version: 2\n---\n# Soup\n\n## Ingredients\n"_qs);
    auto detected = doc->effectiveTemplateMetadata();
    QVERIFY(detected.has_value());
    QCOMPARE(detected->templateID, std::optional<QString>(u"recipe-starter"_qs));
    QVERIFY(doc->templateSidebarSnapshot().has_value());

    // An explicit binding wins and clears the template caches.
    DocumentTemplateMetadata explicitBinding;
    explicitBinding.templateID = u"saas-concept"_qs;
    doc->setTemplateMetadata(explicitBinding);
    // Looked at before the next read of the metadata, which could fill the cache again.
    QVERIFY(!doc->cachedTemplateDetectionSignature().has_value());
    QCOMPARE(doc->effectiveTemplateMetadata()->templateID, std::optional<QString>(u"saas-concept"_qs));

    // With both the binding and the front matter gone, either no metadata or metadata without a
    // binding will do.
    doc->setTemplateMetadata(std::nullopt);
    doc->updateContent(u"plain text, no front matter"_qs);
    QVERIFY(!doc->effectiveTemplateMetadata().has_value() || !doc->effectiveTemplateMetadata()->hasBinding());
}

void TestDocumentCaches::propertiesAreWrittenThroughTheContent()
{
    auto doc = document(u"---\ntitle: Plan\ntags: a, b\n---\nBody\r\n"_qs);
    QVERIFY(doc->setDocumentProperty(DocumentProperty(u"status"_qs, u"draft"_qs, DocumentPropertyType::text)));
    // The new line goes in just before the closing fence and ends in a line feed like the block;
    // the body's CR LF stays.
    QCOMPARE(doc->content(), u"---\ntitle: Plan\ntags: a, b\nstatus: draft\n---\nBody\r\n"_qs);
    // A colon ends the key on a property line, so a key that contains one is refused. The
    // comparison after the removal shows that nothing of it was written.
    QVERIFY(!doc->setDocumentProperty(DocumentProperty(u"bad:key"_qs, u"x"_qs, DocumentPropertyType::text)));
    doc->removeDocumentProperty(u"tags"_qs);
    QCOMPARE(doc->content(), u"---\ntitle: Plan\nstatus: draft\n---\nBody\r\n"_qs);
    QCOMPARE(doc->parsedProperties().size(), 2);
}

void TestDocumentCaches::propertiesOfALongFirstLine_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("count");
    // The first line runs past the stretch read after an edit.
    QTest::newRow("a long line, then a block") << QString(5000, u'a') + u"\n---\nk: v\n---\nbody"_qs << 0;
    // Blanks ahead of the fence still let it open a block, while a line of letters above it, as in
    // the first row, does not.
    QTest::newRow("blanks, then the fence") << QString(5000, u' ') + u"---\nk: v\n---\nbody"_qs << 1;
    // The dashes sit at offsets 4094, 4095 and 4096, so a stretch of 4096 units ends after the
    // second. The row below has the same first 4096 units but no fence; only reading further tells
    // the two apart.
    QTest::newRow("a fence split by the stretch's end") << QString(4094, u' ') + u"---\nk: v\n---\nbody"_qs << 1;
    QTest::newRow("dashes, then a letter") << QString(4094, u' ') + u"--x\nk: v\n---\nbody"_qs << 0;
}

void TestDocumentCaches::propertiesOfALongFirstLine()
{
    QFETCH(QString, content);
    QFETCH(int, count);
    auto doc = document(content);
    QCOMPARE(doc->parsedProperties().size(), count);
    // After an edit at the end, read as a fresh document reads the same text.
    doc->updateContent(content.size(), 0, u"!");
    // The added mark lands in the body, behind the closing fence, so the count must not move.
    QCOMPARE(doc->parsedProperties().size(), count);
    QCOMPARE(doc->parsedProperties().size(), document(content + u'!')->parsedProperties().size());
}

void TestDocumentCaches::noteIdentityAndLinks()
{
    auto doc = document(u"---\nnote_id: abc-123\n---\nSee [[Other|the other]] and [[Third]].\n"_qs);
    QCOMPARE(doc->resolvedNoteID(u"folder/note.md"_qs), u"abc-123"_qs);
    auto plain = document(u"no front matter"_qs);
    QCOMPARE(plain->resolvedNoteID(u"folder/note.md"_qs), u"path:folder/note.md"_qs);
    const QList<DocumentLink> links = doc->wikilinks();
    QCOMPARE(links.size(), 2);
    QCOMPARE(links.first().target, u"Other"_qs);
    QCOMPARE(links.first().alias, std::optional<QString>(u"the other"_qs));
}

void TestDocumentCaches::metaBlockIsRebuiltForBoundDocumentsOnly()
{
    const QString body = u"---\ntemplate_id: recipe-starter\n---\n# Soup\n\n\n\n## Ingredients\n- 2 carrots\n"_qs;
    auto bound = document(body);
    bound->updateMetaEndBlock();
    // The run of empty lines in the body must come through unchanged; the block is added after the
    // text.
    QVERIFY(bound->content().startsWith(body));
    QVERIFY(bound->content().contains(u"<!-- quillmere::meta\ntemplate: recipe-starter\n"_qs));
    QVERIFY(bound->content().endsWith(u"-->\n"_qs));

    auto unbound = document(u"# Just a note\n\n\n\ntext"_qs);
    unbound->updateMetaEndBlock();
    // Without a template nothing is appended, not even a final line feed.
    QCOMPARE(unbound->content(), u"# Just a note\n\n\n\ntext"_qs);
}

QUILLMERE_TEST_GUILESS_MAIN(TestDocumentCaches)
} // namespace tst_documentcaches
#include "tst_documentcaches.moc"
