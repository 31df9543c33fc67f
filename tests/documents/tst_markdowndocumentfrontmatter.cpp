#include "markdowndocumentfixture.h"
#include "testregistry.h"

namespace tst_markdowndocumentfrontmatter {

using namespace markdowndocumentfixture;

// A document's front matter and caches as its text changes: front matter read between and
// after edits, property edits, and which caches a change clears.
class TestMarkdownDocumentFrontmatter : public MarkdownDocumentTest {
    Q_OBJECT
private slots:
    void initTestCase() { MarkdownDocumentTest::initTestCase(); }
    void frontMatterReadWhileEditsAreNoted();
    void frontMatterFollowsEditsAfterItWasRead_data();
    void frontMatterFollowsEditsAfterItWasRead();
    void frontMatterAtHandReadsAsTheWholeText_data();
    void frontMatterAtHandReadsAsTheWholeText();
    void contentAssignmentClearsCachesOnly();
    void templateMetadataClearsTemplateCachesOnly();
    void propertyEditsLeaveExactlyTheAskedProperties_data();
    void propertyEditsLeaveExactlyTheAskedProperties();
    void frontMatterAfterAByteOrderMark();
};

// The front matter read, then the text edited: edits within what the reading depended
// on (up to the line after the closing fence, or the first line) are seen at once,
// edits after it leave it as it was, whole texts set anew are read again.
void TestMarkdownDocumentFrontmatter::frontMatterFollowsEditsAfterItWasRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    const QString note = u"---\ntitle: Plan\ntags: a, b\n---\nBody text\n"_qs;
    const int closingEnd = int(note.indexOf(u"Body"));
    QTest::newRow("value changed") << note << 12 << 0 << u"ned"_qs;
    QTest::newRow("key added") << note << 17 << 0 << u"status: open\n"_qs;
    QTest::newRow("body edited") << note << closingEnd + 4 << 0 << u"x"_qs;
    QTest::newRow("typed right after the block") << note << closingEnd << 0 << u"key: v\n"_qs;
    QTest::newRow("closing break removed") << note << closingEnd - 1 << 1 << QString();
    QTest::newRow("closing fence broken") << note << closingEnd - 2 << 0 << u"x"_qs;
    QTest::newRow("opening fence broken") << note << 0 << 1 << QString();
    QTest::newRow("block typed at the top") << u"Plain first line\nmore\n"_qs << 0 << 0 << u"---\nk: v\n---\n"_qs;
    QTest::newRow("first line turned into a fence") << u"--\nk: v\n---\nrest\n"_qs << 2 << 0 << u"-"_qs;
    QTest::newRow("second line of a plain note") << u"Plain\n---\nk: v\n---\n"_qs << 6 << 0 << u"x"_qs;
    QTest::newRow("CR LF block, break split") << u"---\r\nk: v\r\n---\r\nbody"_qs << 15 << 0 << u"x"_qs;
    QTest::newRow("never closed") << u"---\nk: v\n"_qs << 9 << 0 << u"---\n"_qs;
}

void TestMarkdownDocumentFrontmatter::frontMatterFollowsEditsAfterItWasRead()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    const auto keys = [](const QList<DocumentProperty>& properties) {
        QStringList list;
        for (const DocumentProperty& p : properties)
            list.append(p.key() + u'=' + p.value());
        return list;
    };
    const auto d = std::make_shared<MarkdownDocument>(u"t"_qs, text, Timestamp::now());
    QCOMPARE(keys(d->parsedProperties()), keys(Frontmatter::parsedProperties(text)));
    d->updateContent(position, removed, inserted);
    const QString edited = QString(text).replace(position, removed, inserted);
    QCOMPARE(keys(d->parsedProperties()), keys(Frontmatter::parsedProperties(edited)));
    // Typed on after the edit, and then the whole text set anew.
    d->updateContent(d->contentLength(), 0, u"y"_qs);
    QCOMPARE(keys(d->parsedProperties()), keys(Frontmatter::parsedProperties(edited + u'y')));
    d->setContent(text);
    QCOMPARE(keys(d->parsedProperties()), keys(Frontmatter::parsedProperties(text)));
}

// The front matter asked for after every edit: found when the text has one, none
// otherwise, the same as once the edits are laid onto the text.
void TestMarkdownDocumentFrontmatter::frontMatterReadWhileEditsAreNoted()
{
    const QString body = u"Some text --- with dashes\n"_qs.repeated(200);
    const auto plain = std::make_shared<MarkdownDocument>(u"t"_qs, body, Timestamp::now());
    plain->updateContent(body.size(), 0, u"x"_qs);
    QVERIFY(plain->parsedProperties().isEmpty());
    // A fence typed at the top is seen at once.
    plain->updateContent(0, 0, u"---\ntitle: Plan\n---\n"_qs);
    QCOMPARE(plain->parsedProperties().size(), 1);
    plain->updateContent(plain->contentLength(), 0, u"y"_qs);
    QCOMPARE(plain->parsedProperties().size(), 1);
    QCOMPARE(plain->parsedProperties().first().key(), u"title"_qs);
    // A first line longer than what is looked at is read whole.
    const auto longLine =
        std::make_shared<MarkdownDocument>(u"t"_qs, QString(9000, u' ') + u"---\nk: v\n---\n"_qs, Timestamp::now());
    longLine->updateContent(longLine->contentLength(), 0, u"z"_qs);
    QCOMPARE(longLine->parsedProperties().size(), 1);
    QCOMPARE(longLine->parsedProperties().size(), Frontmatter::parsedProperties(longLine->content()).size());
}

// The front matter read from the head of a long text alone, or left for a reading of
// the whole text elsewhere: what the head gives is what the whole text gives, also
// where the head ends in the block, in its closing line or in a CR LF; a reading taken
// in from elsewhere counts only for the text it was made from.
void TestMarkdownDocumentFrontmatter::frontMatterAtHandReadsAsTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("atHand");
    const qsizetype head = MarkdownDocument::propertiesAtHandLength;
    const QString body = u"\nBody\n"_qs + QString(head, u'b');
    const auto valueOf = [](qsizetype length) { return QString(length, u'v'); };
    // "---\nk: " is 7 units, "\n---\n" 5 and the blank line after it 1: a value of
    // head - 20 closes the block inside the head, the line after it too.
    QTest::newRow("block closes inside the head") << u"---\nk: "_qs + valueOf(head - 20) + u"\n---\n"_qs + body << true;
    QTest::newRow("closing line cut by the head") << u"---\nk: "_qs + valueOf(head - 10) + u"\n---\n"_qs + body << false;
    QTest::newRow("CR LF split by the head")
        << u"---\r\nk: "_qs + valueOf(head - 14) + u"\r\n---\r\n"_qs + body << false;
    QTest::newRow("value of megabytes") << u"---\ntitle: T\nk: "_qs + valueOf(head * 20) + u"\ntags: [a]\n---\n"_qs + body
                                        << false;
    QTest::newRow("after a byte order mark") << u"\uFEFF---\nk: "_qs + valueOf(head * 2) + u"\n---\n"_qs << false;
    QTest::newRow("never closed") << u"---\nk: v\n"_qs + body << false;
    QTest::newRow("plain first line") << u"Title\n---\nk: v\n---\n"_qs + body << true;
    QTest::newRow("first line longer than the head") << valueOf(head * 2) + u"\n---\nk: v\n---\n"_qs << true;
    QTest::newRow("dashes longer than the head") << QString(head * 2, u'-') + u"\nk: v\n---\n"_qs << false;
}

void TestMarkdownDocumentFrontmatter::frontMatterAtHandReadsAsTheWholeText()
{
    QFETCH(QString, text);
    QFETCH(bool, atHand);
    const QList<DocumentProperty> whole = Frontmatter::parsedProperties(text);
    for (const bool edited : {false, true}) {
        // With an edit noted at the end, which the head leaves out.
        const auto d = std::make_shared<MarkdownDocument>(u"t"_qs, edited ? text.chopped(1) : text, Timestamp::now());
        if (edited)
            d->updateContent(d->contentLength(), 0, text.right(1));
        const std::optional<QList<DocumentProperty>> read = d->propertiesAtHand();
        QCOMPARE(read.has_value(), atHand);
        if (read)
            QCOMPARE(*read, whole);
        QCOMPARE(d->parsedProperties(), whole);
    }
    // A reading made elsewhere is taken for its own text only.
    const auto d = std::make_shared<MarkdownDocument>(u"t"_qs, text, Timestamp::now());
    const quint64 revision = d->contentRevision();
    d->updateContent(0, 0, u"x"_qs);
    QVERIFY(!d->adoptParsedProperties(revision, whole, Frontmatter::readExtent(text)));
    QCOMPARE(d->parsedProperties(), Frontmatter::parsedProperties(d->content()));
    const QString current = d->content();
    QVERIFY(d->adoptParsedProperties(d->contentRevision(), Frontmatter::parsedProperties(current),
                                     Frontmatter::readExtent(current)));
    if (Frontmatter::readExtent(current) >= 0)
        QCOMPARE(d->propertiesAtHand(), std::optional(Frontmatter::parsedProperties(current)));
}

void TestMarkdownDocumentFrontmatter::contentAssignmentClearsCachesOnly()
{
    const auto d = sampleDocument();
    fillCaches(*d);
    d->setContent(u"changed"_qs);
    QVERIFY(templateCachesEmpty(*d));
    QVERIFY(statsCacheEmpty(*d));
    QCOMPARE(d->lastModified(), sampleDate);

    fillCaches(*d);
    d->invalidateContentCaches();
    QVERIFY(templateCachesEmpty(*d));
    QVERIFY(statsCacheEmpty(*d));
}

void TestMarkdownDocumentFrontmatter::templateMetadataClearsTemplateCachesOnly()
{
    const auto d = sampleDocument();
    fillCaches(*d);
    d->setTemplateMetadata(sampleMetadata());
    QVERIFY(templateCachesEmpty(*d));
    QCOMPARE(d->cachedDocumentStatsSignature(), std::optional<quint64>(3));
    QCOMPARE(d->cachedDocumentStatsCore(), std::optional<DocumentStatsCore>(DocumentStatsCore{1, 2, 3, 4}));

    // The title and the binding leave the caches alone.
    fillCaches(*d);
    d->setTitle(u"Other"_qs);
    d->setWorkspaceBinding(sampleBinding());
    QVERIFY(d->cachedTemplateDetectionSignature());
    QVERIFY(d->cachedTemplateSidebarSnapshot());
}

void TestMarkdownDocumentFrontmatter::propertyEditsLeaveExactlyTheAskedProperties_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("operation"); // "remove" or "update" (with the parsed map minus the key)
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("stays"); // the key holds a value that is edited in the text only

    const QString nested = u"---\ntitle: Trip\nauthor:\n  name: Ada\n  email: a@b\nsummary: |\n  Note: first\n"
                           u"status: draft\n---\n\nBody\n"_qs;
    QTest::newRow("a key with a nested map stays") << nested << u"remove"_qs << u"author"_qs << nested << true;
    QTest::newRow("update without a key with a block scalar: it stays")
        << nested << u"update"_qs << u"summary"_qs << nested << true;
    QTest::newRow("update without a plain key")
        << nested << u"update"_qs << u"status"_qs
        << u"---\ntitle: Trip\nauthor:\n  name: Ada\n  email: a@b\nsummary: |\n  Note: first\n---\n\nBody\n"_qs
        << false;
    QTest::newRow("remove a key with a list") << u"---\naliases:\n  - A\ntitle: T\n---\n"_qs << u"remove"_qs
                                              << u"aliases"_qs << u"---\ntitle: T\n---\n"_qs << false;
    QTest::newRow("remove from a block never closed") << u"---\ntitle: Draft\nBody: text\n"_qs << u"remove"_qs
                                                      << u"title"_qs << u"---\ntitle: Draft\nBody: text\n"_qs << false;
}

// What the inspector does: read the properties, remove one, read them again.
void TestMarkdownDocumentFrontmatter::propertyEditsLeaveExactlyTheAskedProperties()
{
    QFETCH(QString, content);
    QFETCH(QString, operation);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(bool, stays);

    MarkdownDocument d(u"Note"_qs, content, sampleDate);
    QHash<QString, QString> asked;
    for (const DocumentProperty& property : d.parsedProperties())
        asked.insert(property.key(), property.value());
    asked.remove(key);

    if (operation == u"remove")
        d.removeDocumentProperty(key);
    else
        QVERIFY(d.updateFrontmatter(asked));

    QHash<QString, QString> after;
    for (const DocumentProperty& property : d.parsedProperties())
        after.insert(property.key(), property.value());
    QCOMPARE(after.contains(key), stays);
    after.remove(key);
    QCOMPARE(after, asked);
    QCOMPARE(d.content(), expected);
}

// A file that begins with a byte order mark keeps it, and its front matter is read
// and written after it: properties, note id, template binding, the template id and
// meta block written on save.
void TestMarkdownDocumentFrontmatter::frontMatterAfterAByteOrderMark()
{
    const QByteArray frontMatter = "---\nnote_id: n-1\ntemplate_id: recipe-starter\ntitle: Marked\n---\n";
    const QString path = writeFile(u"marked.md"_qs, "\xef\xbb\xbf" + frontMatter + "\nINGR: Flour\n");
    const auto loaded = MarkdownDocument::load(path);
    QVERIFY(loaded);
    MarkdownDocument& d = **loaded;
    QVERIFY(d.content().startsWith(QChar(0xFEFF)));

    QStringList keys;
    for (const DocumentProperty& property : d.parsedProperties())
        keys.append(property.key());
    QCOMPARE(keys, (QStringList{u"note_id"_qs, u"template_id"_qs, u"title"_qs}));
    QCOMPARE(d.resolvedNoteID(u"marked.md"_qs), u"n-1"_qs);
    const auto binding = d.effectiveTemplateMetadata();
    QVERIFY(binding);
    QCOMPARE(binding->templateID, std::optional<QString>(u"recipe-starter"_qs));

    // As a save does for a document bound to another template.
    DocumentTemplateMetadata other;
    other.templateID = u"recipe-starter-de"_qs;
    d.setTemplateMetadata(other);
    QVERIFY(d.setDocumentProperty(
        DocumentProperty(u"template_id"_qs, u"recipe-starter-de"_qs, DocumentPropertyType::text)));
    d.updateMetaEndBlock();

    const QByteArray written = d.content().toUtf8();
    QVERIFY2(written.startsWith("\xef\xbb\xbf---\nnote_id: n-1\ntemplate_id: recipe-starter-de\ntitle: Marked\n---\n"
                                "\nINGR: Flour\n\n<!-- quillmere::meta\n"),
             written.constData());
    QCOMPARE(written.count("---\n"), 2);
    QCOMPARE(MetaEndBlockReplacer::parseAllFields(d.content()).value(u"ingredients"_qs), u"Flour"_qs);
}

QUILLMERE_TEST_GUILESS_MAIN(TestMarkdownDocumentFrontmatter)
} // namespace tst_markdowndocumentfrontmatter
#include "tst_markdowndocumentfrontmatter.moc"
