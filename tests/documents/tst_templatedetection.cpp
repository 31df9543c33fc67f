/*
 * Pins down how a document's text and title are read as template data: front matter first, then
 * the metadata found in it, then the rows, sections and mode label of a sidebar snapshot. The
 * describe() overloads and pairs() flatten results to strings, so that a table row can state its
 * expected result as plain literals. The extent test ties reading and detection together, as it
 * demands that a long enough beginning of a text reads like the whole. The last two tests have no
 * table: one passes a binding by hand, the other compares cache signatures.
 */
#include <QTest>

#include "documents/templatedetection.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_templatedetection {

namespace {

// Sorting makes the result independent of the map's iteration order, so a row can list its
// expected pairs without knowing how the map is kept.
QStringList pairs(const TemplateDetection::FrontMatterMap& map)
{
    QStringList list;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        list.append(it.key() + QStringLiteral(": ") + it.value());
    list.sort();
    return list;
}

QString describe(const std::optional<DocumentTemplateMetadata>& metadata)
{
    if (!metadata)
        return QStringLiteral("<none>");
    const auto field = [](const std::optional<QString>& value) { return value.value_or(QStringLiteral("-")); };
    return QStringLiteral("id=%1 version=%2 source=%3 mode=%4 theme=%5")
        .arg(field(metadata->templateID), field(metadata->templateVersion), field(metadata->templateSource),
             metadata->templateMode ? rawValue(*metadata->templateMode) : QStringLiteral("-"),
             field(metadata->recommendedThemeID));
}

// Rows keep the order they came in, so a comparison checks the order as well as the content.
QStringList describe(const QList<TemplateSidebarSnapshot::MetadataRow>& rows)
{
    QStringList list;
    for (const auto& row : rows)
        list.append(row.id + u'|' + row.label + u'|' + row.value);
    return list;
}

QStringList describe(const QList<TemplateSidebarSnapshot::SectionRow>& rows)
{
    QStringList list;
    for (const auto& row : rows)
        list.append(row.id + u'|' + row.title + u'|' + QString::number(row.level));
    return list;
}

// "---", the given number of filler lines, then the lines given.
QString afterFiller(int fillerLines, const QString& lines)
{
    return u"---\n"_qs + u"filler\n"_qs.repeated(fillerLines) + lines;
}

} // namespace

// Qt Test runs initTestCase() first, and a slot ending in _data only fills the table for the slot
// it is named after. A renamed test must keep that pairing, or it loses its rows.
class TestTemplateDetection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void extractFrontMatter_data();
    void extractFrontMatter();
    void frontMatterExtent_data();
    void frontMatterExtent();
    void detectTemplateMetadata_data();
    void detectTemplateMetadata();
    void buildTemplateMetadataRows_data();
    void buildTemplateMetadataRows();
    void extractTemplateSections_data();
    void extractTemplateSections();
    void sidebarSnapshot_data();
    void sidebarSnapshot();
    void explicitBindingStillReadsFrontMatterRows();
    void cacheSignature();
};

void TestTemplateDetection::initTestCase()
{
    TestEnvironment::isolate();
}

void TestTemplateDetection::extractFrontMatter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // Front matter that is never closed is still read; the line without a colon is passed over.
    QTest::newRow("no closing line") << u"---\ntemplate_id: recipe-book\nSome text"_qs
                                     << QStringList{"template_id: recipe-book"};
    QTest::newRow("blank first line") << u"\n---\ntemplate_id: x\n---\n"_qs << QStringList{};
    QTest::newRow("byte order mark before the fence")
        << u"\uFEFF---\ntemplate_id: x\n---\n"_qs << QStringList{"template_id: x"};
    QTest::newRow("keys lower-cased, quotes kept")
        << u"---\nTemplate_ID: \"Q\"\n---\n"_qs << QStringList{"template_id: \"Q\""};
    QTest::newRow("empty keys and values skipped") << u"---\na:\nb:  \n: c\n---\n"_qs << QStringList{};
    // The closing fence may be padded with blanks, and b, which comes after it, is not read.
    QTest::newRow("stops at the fence") << u"---\na: 1\n --- \nb: 2\n"_qs << QStringList{"a: 1"};
    QTest::newRow("later line wins") << u"---\nA: 1\na: 2\n"_qs << QStringList{"a: 2"};
    QTest::newRow("41st line read") << afterFiller(39, u"a: 1\nb: 2\n"_qs) << QStringList{"a: 1"};
    QTest::newRow("nothing after the 41st line") << afterFiller(40, u"a: 1\n"_qs) << QStringList{};
}

void TestTemplateDetection::extractFrontMatter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(pairs(TemplateDetection::extractFrontMatter(text)), expected);
}

// The extent is the number of UTF-16 units the reading depended on. It is -1 while more text could
// still change the answer. That differs from having no front matter, which is settled once the
// first line can't become a fence.
void TestTemplateDetection::frontMatterExtent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("extent"); // of the whole text

    // 4 units for the fence line, 5 for "a: 1" and its break, 4 for the closing line: 13, with the
    // body left out.
    QTest::newRow("closed front matter, then more") << u"---\na: 1\n---\nbody"_qs << qsizetype(13);
    QTest::newRow("a template binding") << u"---\ntemplate_id: recipe\n---\nbody"_qs << qsizetype(28);
    QTest::newRow("byte order mark") << u"\uFEFF---\na: 1\n---\n"_qs << qsizetype(14);
    // The closing line ends at its CR: 5 + 6 + 4 = 15. The LF after it already lies past the
    // extent.
    QTest::newRow("CR LF: every unit breaks a line") << u"---\r\na: 1\r\n---\r\nbody"_qs << qsizetype(15);
    QTest::newRow("no front matter") << u"# Title\nbody"_qs << qsizetype(8);
    // No line break has been seen, but the "#" already rules a fence out, so the answer is settled
    // at 7.
    QTest::newRow("a first line that no text after it makes a fence") << u"# Title"_qs << qsizetype(7);
    // One more "-" would make this a fence, since blanks before it are allowed.
    QTest::newRow("a first line that may still become one") << u"  --"_qs << qsizetype(-1);
    QTest::newRow("a fence at the end") << u"---"_qs << qsizetype(-1);
    QTest::newRow("a line cut by the end") << u"---\ntemplate_id: rec"_qs << qsizetype(-1);
    QTest::newRow("no closing line within the lines read") << afterFiller(40, u"a: 1\nbody"_qs) << qsizetype(284);
    QTest::newRow("empty") << QString() << qsizetype(-1);
}

void TestTemplateDetection::frontMatterExtent()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, extent);
    QCOMPARE(TemplateDetection::frontMatterExtent(text), extent);
    // Whatever follows the units a reading depended on, the text reads the same: every
    // beginning of the text that answers reads as the whole text.
    for (qsizetype length = 0; length <= text.size(); ++length) {
        const QStringView head = QStringView(text).first(length);
        const qsizetype headExtent = TemplateDetection::frontMatterExtent(head);
        // A negative extent says that the head is too short to decide, so its reading may rightly
        // differ from that of the whole text.
        if (headExtent < 0)
            continue;
        QVERIFY(headExtent <= length);
        QCOMPARE(pairs(TemplateDetection::extractFrontMatter(head)),
                 pairs(TemplateDetection::extractFrontMatter(text)));
        // The title is the same on both sides and lacks the template suffix, so a difference can
        // come only from the text.
        QCOMPARE(describe(TemplateDetection::detectTemplateMetadata(head, u"Notes"_qs)),
                 describe(TemplateDetection::detectTemplateMetadata(text, u"Notes"_qs)));
    }
}

// The rows fix how the mode is chosen: template_mode, if given, beats both type and the title
// suffix, and with none of them a template_id still makes the document attached. A binding that
// would hold nothing but "attached" is dropped, so the rows that test precedence carry one more
// field to get a result.
void TestTemplateDetection::detectTemplateMetadata_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");

    QTest::newRow("id without closing line") << u"---\ntemplate_id: recipe-book\n"_qs << u"Notes"_qs
                                             << u"id=recipe-book version=- source=- mode=attached theme=-"_qs;
    QTest::newRow("blank line before the fence")
        << u"\n---\ntemplate_id: recipe-book\n---\n"_qs << u"Notes"_qs << u"<none>"_qs;
    QTest::newRow("byte order mark before the fence") << u"\uFEFF---\ntemplate_id: recipe-book\n---\n"_qs << u"Notes"_qs
                                                      << u"id=recipe-book version=- source=- mode=attached theme=-"_qs;
    QTest::newRow("keys in any case") << u"---\nTemplate_Mode: Template\n---\n"_qs << u"Notes"_qs
                                      << u"id=- version=- source=- mode=template theme=-"_qs;
    QTest::newRow("template_mode wins over type")
        << u"---\ntype: template\ntemplate_mode: attached\ntemplate_id: t\n---\n"_qs << u"Notes"_qs
        << u"id=t version=- source=- mode=attached theme=-"_qs;
    QTest::newRow("template_mode wins over the title")
        << u"---\ntemplate_mode: attached\ntemplate_source: catalogue\n---\n"_qs << u"Plan_TMPLT"_qs
        << u"id=- version=- source=catalogue mode=attached theme=-"_qs;
    // An unknown mode does not void the binding: "draft" falls back to attached, and the version
    // is kept.
    QTest::newRow("other template_mode is attached")
        << u"---\ntemplate_mode: draft\ntemplate_version: 2\n---\n"_qs << u"Notes"_qs
        << u"id=- version=2 source=- mode=attached theme=-"_qs;
    QTest::newRow("attached alone is nothing")
        << u"---\ntemplate_mode: attached\n---\n"_qs << u"Notes"_qs << u"<none>"_qs;
    QTest::newRow("attached with a theme") << u"---\ntemplate_mode: attached\nrecommended_theme: noir\n---\n"_qs
                                           << u"Notes"_qs << u"id=- version=- source=- mode=attached theme=noir"_qs;
    // A theme gives metadata but no mode, so the mode stays absent instead of becoming attached.
    QTest::newRow("theme alone") << u"---\nrecommended_theme: noir\n---\n"_qs << u"Notes"_qs
                                 << u"id=- version=- source=- mode=- theme=noir"_qs;
    QTest::newRow("type template") << u"---\nType: TEMPLATE\n---\n"_qs << u"Notes"_qs
                                   << u"id=- version=- source=- mode=template theme=-"_qs;
    QTest::newRow("title suffix") << u"# Recipe"_qs << u"Recipe_tmplt"_qs
                                  << u"id=- version=- source=- mode=template theme=-"_qs;
    QTest::newRow("title suffix needs the underscore") << u"# Recipe"_qs << u"Recipetmplt"_qs << u"<none>"_qs;
    QTest::newRow("all fields") << u"---\ntemplate_id: a\ntemplate_version: 1.2\ntemplate_source: builtin\n"
                                   "recommended_theme: paper\n---\n"_qs
                                << u"Notes"_qs << u"id=a version=1.2 source=builtin mode=attached theme=paper"_qs;
    QTest::newRow("key after the 41st line")
        << afterFiller(40, u"template_id: late\n"_qs) << u"Notes"_qs << u"<none>"_qs;
}

void TestTemplateDetection::detectTemplateMetadata()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    const auto metadata = TemplateDetection::detectTemplateMetadata(text, title);
    QCOMPARE(describe(metadata), expected);
    QCOMPARE(TemplateDetection::isTemplateDefinition(metadata), expected.contains(u"mode=template"));
}

// For version and theme the binding's value wins and the front matter is the fallback: 3 beats 9
// and noir beats paper in the first row, while the second row, with an empty binding, shows 9 and
// paper.
void TestTemplateDetection::buildTemplateMetadataRows_data()
{
    QTest::addColumn<DocumentTemplateMetadata>("binding");
    QTest::addColumn<QString>("frontMatterText");
    QTest::addColumn<QStringList>("expected");

    DocumentTemplateMetadata full;
    full.templateID = u"recipe"_qs;
    full.templateVersion = u"3"_qs;
    full.templateSource = u"builtin"_qs;
    full.recommendedThemeID = u"noir"_qs;
    QTest::newRow("all eight in order")
        << full
        << u"---\nversion: 9\nrecommended_theme: paper\nauthor: Ann\nlanguage: de\nunit: kg\ncategory: food\n"_qs
        << QStringList{"template-id|Template ID|recipe",
                       "version|Version|3",
                       "source|Source|builtin",
                       "recommended-theme|Recommended Theme|noir",
                       "author|Author|Ann",
                       "language|Language|de",
                       "unit|Unit|kg",
                       "category|Category|food"};

    QTest::newRow("version and theme from the front matter")
        << DocumentTemplateMetadata{} << u"---\nversion: 9\nrecommended_theme: paper\n"_qs
        << QStringList{"version|Version|9", "recommended-theme|Recommended Theme|paper"};

    // Being blank decides only whether a row appears: " \n\t" gives none, while " spaced " is
    // shown with its blanks.
    DocumentTemplateMetadata padded;
    padded.templateID = u" spaced "_qs;
    padded.templateSource = u" \n\t"_qs;
    QTest::newRow("blank values skipped, others untrimmed")
        << padded << QString() << QStringList{"template-id|Template ID| spaced "};

    QTest::newRow("nothing") << DocumentTemplateMetadata{} << u"---\nother: x\n"_qs << QStringList{};
}

void TestTemplateDetection::buildTemplateMetadataRows()
{
    QFETCH(DocumentTemplateMetadata, binding);
    QFETCH(QString, frontMatterText);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(TemplateDetection::buildTemplateMetadataRows(
                 binding, TemplateDetection::extractFrontMatter(frontMatterText))),
             expected);
}

// A section id is made of "section-", the line index counted from 0, and the lower-cased title;
// the number after the last bar is the heading's level.
void TestTemplateDetection::extractTemplateSections_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no space needed") << u"#Intro"_qs << QStringList{"section-0-intro|Intro|1"};
    QTest::newRow("first line after a byte order mark")
        << u"\uFEFF# Intro\n## Next"_qs << QStringList{"section-0-intro|Intro|1", "section-1-next|Next|2"};
    QTest::newRow("too deep, and no title") << u"#### Deep\n##\n## \t"_qs << QStringList{};
    // The index keeps ids apart where titles repeat: the two Steps headings stand at 4 and 9,
    // empty lines included.
    QTest::newRow("same heading twice") << u"# Recipe\n\nText\n\n## Steps\n\nOne\n\nTwo\n## Steps\n"_qs
                                        << QStringList{"section-0-recipe|Recipe|1", "section-4-steps|Steps|2",
                                                       "section-9-steps|Steps|2"};
    QTest::newRow("indented and padded") << u"\t  ### Big  Title  "_qs
                                         << QStringList{"section-0-big  title|Big  Title|3"};
    // Neither front matter nor a code fence hides a heading: both are found, at indexes 1 and 4.
    QTest::newRow("front matter and code count")
        << u"---\n# in front matter\n---\n```\n## in code\n```"_qs
        << QStringList{"section-1-in front matter|in front matter|1", "section-4-in code|in code|2"};
    // CR and LF each break a line, so B has index 2 and not 1.
    QTest::newRow("crlf counts an empty line between")
        << u"# A\r\n# B"_qs << QStringList{"section-0-a|A|1", "section-2-b|B|1"};
}

void TestTemplateDetection::extractTemplateSections()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(TemplateDetection::extractTemplateSections(text)), expected);
}

void TestTemplateDetection::sidebarSnapshot_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("modeLabel"); // empty: no snapshot

    QTest::newRow("no binding") << u"# Plain\n"_qs << u"Notes"_qs << QString();
    QTest::newRow("definition") << u"---\ntype: template\n---\n"_qs << u"Notes"_qs << u"Template Definition"_qs;
    QTest::newRow("bound") << u"---\ntemplate_id: x\n---\n"_qs << u"Notes"_qs << u"Template Bound"_qs;
    // Metadata without a mode is labelled as bound, so a missing mode must not be taken for a
    // missing binding.
    QTest::newRow("theme only, no mode") << u"---\nrecommended_theme: noir\n---\n"_qs << u"Notes"_qs
                                         << u"Template Bound"_qs;
}

void TestTemplateDetection::sidebarSnapshot()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, modeLabel);
    const auto snapshot =
        TemplateDetection::sidebarSnapshot(text, TemplateDetection::detectTemplateMetadata(text, title));
    // This comparison returns on a mismatch, so the guard after it skips only rows that expect no
    // snapshot.
    QCOMPARE(snapshot.has_value(), !modeLabel.isEmpty());
    if (snapshot)
        QCOMPARE(snapshot->modeLabel, modeLabel);
}

// A binding passed in by hand decides the id and the label, while the author, language, unit and
// category rows still come from the text's own front matter. The two ids differ so that the result
// shows which one was used.
void TestTemplateDetection::explicitBindingStillReadsFrontMatterRows()
{
    const QString text = u"---\ntemplate_id: detected\nauthor: Ann\nlanguage: de\nunit: kg\ncategory: food\n---\n"
                         "# Title\n"_qs;
    DocumentTemplateMetadata explicitBinding;
    explicitBinding.templateID = u"explicit"_qs;
    explicitBinding.templateMode = TemplateDocumentMode::template_;

    const auto snapshot = TemplateDetection::sidebarSnapshot(text, explicitBinding);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->modeLabel, u"Template Definition"_qs);
    QCOMPARE(describe(snapshot->metadataRows),
             (QStringList{"template-id|Template ID|explicit", "author|Author|Ann", "language|Language|de",
                          "unit|Unit|kg", "category|Category|food"}));
    // Seven front matter lines, indexes 0 to 6, precede the heading.
    QCOMPARE(describe(snapshot->sections), QStringList{"section-7-title|Title|1"});
}

void TestTemplateDetection::cacheSignature()
{
    const QString content = u"# Recipe\n\nSteps"_qs;
    const QString title = u"Recipe"_qs;
    QCOMPARE(TemplateDetection::cacheSignature(content, title), TemplateDetection::cacheSignature(content, title));
    // Swapping the arguments must matter, so a symmetric mix of the two parts would not do.
    QVERIFY(TemplateDetection::cacheSignature(content, title) != TemplateDetection::cacheSignature(title, content));
    // Equal parts are the case in which a plain XOR of two hashes would cancel out to 0.
    QVERIFY(TemplateDetection::cacheSignature(title, title) != 0);
    QVERIFY(TemplateDetection::cacheSignature(content, content) != 0);
    QVERIFY(TemplateDetection::cacheSignature(QString(), QString()) != 0);
    // Both pairs join to "abc", so the boundary between content and title has to enter the
    // signature.
    QVERIFY(TemplateDetection::cacheSignature(u"ab"_qs, u"c"_qs)
            != TemplateDetection::cacheSignature(u"a"_qs, u"bc"_qs));
    QVERIFY(TemplateDetection::cacheSignature(content, title)
            != TemplateDetection::cacheSignature(content, u"Recipe_TMPLT"_qs));
    QVERIFY(TemplateDetection::cacheSignature(content, title)
            != TemplateDetection::cacheSignature(content + u' ', title));
}

// Stands inside the namespace so that the class name is found unqualified. The .moc include stays
// at global scope, since moc writes the namespace into the names it generates.
QUILLMERE_TEST_GUILESS_MAIN(TestTemplateDetection)
} // namespace tst_templatedetection
#include "tst_templatedetection.moc"
