/*
 * Feeds small made-up documents to static functions and compares what comes back, so nothing
 * carries over from one test to the next. Where many inputs share one check, a method ending in
 * _data lists the rows and Qt Test runs the method of the same name once per row. Both halves of
 * such a pair must agree on each column's name and type. The other tests build their input in
 * code, because they count lines, swap line ends or need a hash.
 */
#include <QTest>

#include "panels/aiskill.h"
#include "panels/frontmattervaluereader.h"
#include "panels/metablockrows.h"
#include "panels/thumbnaillines.h"
#include "testregistry.h"

namespace tst_inspectortext {

// The inspector's readings of a document's text: the miniature, the quick frontmatter
// lookup, the order of the meta block and the AI skill of a template.
class TestInspectorText : public QObject {
    Q_OBJECT
private slots:
    void miniatureStylesEachLine_data();
    void miniatureStylesEachLine();
    void miniatureKeepsTheFirst200Lines();
    void miniatureTreatsCrLfAsOneBreak();
    void blankDocument();
    void frontmatterLookup_data();
    void frontmatterLookup();
    void frontmatterWindowIs40LinesWithEitherLineEnd();
    void metaRowsSortByCodePoint();
    void skillTable_data();
    void skillTable();
};

void TestInspectorText::miniatureStylesEachLine_data()
{
    // Values streamed into a row fill the columns in the order declared here, so a new column
    // needs a value at the same position in each row.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<double>("opacity");
    // An empty line becomes a single space, not an empty text, and has its own opacity of 0.55;
    // the next row expects the same of a line of spaces and tabs.
    QTest::newRow("blank") << ""
                           << " " << 3.5 << int(QFont::Normal) << 0.55;
    QTest::newRow("spaces only") << " \t "
                                 << " " << 3.5 << int(QFont::Normal) << 0.55;
    QTest::newRow("h1") << "# Title"
                        << "Title" << 5.5 << int(QFont::Bold) << 1.0;
    // (A narrow literal would lose the mark when made a QString.)
    QTest::newRow("h1 after a byte order mark") << u"\uFEFF# Title"_qs
                                                << "Title" << 5.5 << int(QFont::Bold) << 1.0;
    QTest::newRow("indented h2") << "   ## Part"
                                 << "Part" << 4.8 << int(QFont::DemiBold) << 1.0;
    QTest::newRow("h3") << "### Three"
                        << "Three" << 4.3 << int(QFont::Medium) << 1.0;
    QTest::newRow("h4") << "#### Four"
                        << "Four" << 4.0 << int(QFont::Medium) << 1.0;
    // Headings end at level 4. Five hashes give plain text, and the hashes stay in it.
    QTest::newRow("h5 is plain") << "##### Five"
                                 << "##### Five" << 3.5 << int(QFont::Normal) << 0.85;
    QTest::newRow("hash without space") << "##Tag"
                                        << "##Tag" << 3.5 << int(QFont::Normal) << 0.85;
    // The mark is replaced by a bullet, while size and weight stay those of plain text. Dash and
    // star are treated alike; a plus is left as it is.
    QTest::newRow("dash item") << "- milk"
                               << "\u2022 milk" << 3.5 << int(QFont::Normal) << 0.85;
    QTest::newRow("star item") << "* eggs"
                               << "\u2022 eggs" << 3.5 << int(QFont::Normal) << 0.85;
    QTest::newRow("plus stays") << "+ flour"
                                << "+ flour" << 3.5 << int(QFont::Normal) << 0.85;
    // Only the one space that ends the mark is removed. Of the two spaces in the input, the second
    // stays in front of the text.
    QTest::newRow("rest not trimmed") << "#  spaced"
                                      << " spaced" << 5.5 << int(QFont::Bold) << 1.0;
    // A line far wider than the miniature keeps what it can show, not a million
    // characters to measure at every paint; a surrogate pair is never cut in half.
    const qsizetype cut = ThumbnailLines::maximumLineLength;
    QTest::newRow("overlong line cut") << QString(1'000'000, u'a') << QString(cut, u'a') << 3.5
                                       << int(QFont::Normal) << 0.85;
    // The emoji takes two UTF-16 units, at indexes cut - 1 and cut. Keeping the first cut units
    // would leave half of it, so the whole pair goes and the text ends one unit under the limit.
    QTest::newRow("pair at the cut") << QString(cut - 1, u'a') + u"\U0001F600tail"_qs << QString(cut - 1, u'a')
                                     << 3.5 << int(QFont::Normal) << 0.85;
}

void TestInspectorText::miniatureStylesEachLine()
{
    QFETCH(QString, text);
    QFETCH(double, size);
    QFETCH(int, weight);
    QFETCH(double, opacity);
    QFETCH(QString, line);
    const QList<ThumbnailLine> lines = ThumbnailLines::build(line);
    // The size is checked first because QCOMPARE leaves the method on failure, so lines[0] is not
    // read from an empty list.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].text, text);
    QCOMPARE(lines[0].fontSize, size);
    QCOMPARE(int(lines[0].weight), weight);
    QCOMPARE(lines[0].opacity, opacity);
}

void TestInspectorText::miniatureKeepsTheFirst200Lines()
{
    QStringList text;
    for (int i = 1; i <= 500; ++i)
        text << QStringLiteral("line %1").arg(i);
    const QList<ThumbnailLine> lines = ThumbnailLines::build(text.join(u'\n'));
    QCOMPARE(lines.size(), 200);
    QCOMPARE(lines.first().text, u"line 1"_qs);
    QCOMPARE(lines.last().text, u"line 200"_qs);
    // Empty pieces count: a trailing line feed gives one more (blank) line.
    QCOMPARE(ThumbnailLines::build(u"a\n\nb\n"_qs).size(), 4);
}

void TestInspectorText::miniatureTreatsCrLfAsOneBreak()
{
    // Three line feeds make four lines, one of them blank. If each half of a CR LF pair counted as
    // a break, the converted text would give seven.
    const QString lf = u"# Title\n\n- item\nplain"_qs;
    QString crlf = lf;
    crlf.replace(u"\n"_qs, u"\r\n"_qs);
    const QList<ThumbnailLine> lines = ThumbnailLines::build(crlf);
    QCOMPARE(lines, ThumbnailLines::build(lf));
    // The blank line is drawn as a blank line, with no carriage return left anywhere.
    QCOMPARE(lines[1].text, u" "_qs);
    QCOMPARE(lines[1].opacity, 0.55);
    for (const ThumbnailLine& line : lines)
        QVERIFY(!line.text.contains(u'\r'));
}

void TestInspectorText::blankDocument()
{
    QVERIFY(ThumbnailLines::isBlank(u"  \n\t\r\n "_qs));
    QVERIFY(!ThumbnailLines::isBlank(u"\n x"_qs));
    // A file of nothing but a byte order mark and white space is empty to the reader.
    QVERIFY(ThumbnailLines::isBlank(u"\uFEFF\n "_qs));
}

void TestInspectorText::frontmatterLookup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    // The optional keeps a missing key apart from a key with an empty value. Row data must have
    // exactly this type, which is why the absent case is streamed as the typed variable none and
    // not as std::nullopt.
    QTest::addColumn<std::optional<QString>>("expected");
    const std::optional<QString> none;
    QTest::newRow("any case") << "---\nAuthor: Ada\n---\n"
                              << "author" << std::optional(u"Ada"_qs);
    QTest::newRow("key asked in capitals") << "---\nauthor: Ada\n---\n"
                                           << "AUTHOR" << std::optional(u"Ada"_qs);
    QTest::newRow("colon in value") << "---\ntime: 10:30\n---"
                                    << "time" << std::optional(u"10:30"_qs);
    // No YAML rules are applied to the value: the quotes stay, and the text after the hash is not
    // dropped as a comment.
    QTest::newRow("taken as written") << "---\nauthor: \"Ada\" # x\n---"
                                      << "author" << std::optional(u"\"Ada\" # x"_qs);
    QTest::newRow("first occurrence") << "---\nauthor: A\nauthor: B\n---"
                                      << "author" << std::optional(u"A"_qs);
    QTest::newRow("empty value") << "---\nauthor:\n---"
                                 << "author" << std::optional(u""_qs);
    QTest::newRow("no fence") << "# Heading\nauthor: Ada\n"
                              << "author" << none;
    QTest::newRow("after the closing fence") << "---\ntitle: x\n---\nauthor: Ada\n"
                                             << "author" << none;
    // White space around the dashes is allowed, and the block need not be closed for its keys to
    // be found.
    QTest::newRow("indented fence") << "  ---  \nauthor: Ada\n"
                                    << "author" << std::optional(u"Ada"_qs);
    QTest::newRow("empty text") << ""
                                << "author" << none;
    QTest::newRow("byte order mark") << "\uFEFF---\nauthor: Ada\n---"
                                     << "author" << std::optional(u"Ada"_qs);
}

void TestInspectorText::frontmatterLookup()
{
    QFETCH(std::optional<QString>, expected);
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(FrontmatterValueReader::value(text, key), expected);
}

void TestInspectorText::frontmatterWindowIs40LinesWithEitherLineEnd()
{
    // The author on text line 41 (the 40th after the fence) is found; on line 42 not.
    // Also with lines long enough that the window reaches far into a long text.
    for (const QString& lineEnd : {u"\n"_qs, u"\r\n"_qs}) {
        for (const qsizetype width : {0, 333}) {
            for (const int authorLine : {41, 42}) {
                QStringList lines{u"---"_qs};
                while (lines.size() < authorLine - 1)
                    lines << QStringLiteral("k%1: v").arg(lines.size()) + QString(width, u'x');
                lines << u"author: Ada"_qs << u"---"_qs;
                for (int body = 0; body < 2000 * (width > 0); ++body)
                    lines << u"author: Body"_qs;
                const auto found = FrontmatterValueReader::value(lines.join(lineEnd), u"author");
                QCOMPARE(found, authorLine == 41 ? std::optional(u"Ada"_qs) : std::nullopt);
            }
        }
    }
}

void TestInspectorText::metaRowsSortByCodePoint()
{
    // A QHash has no defined order, so the order of the result has to come from the sorting.
    // Capitals have lower code points than small letters, which puts Zeta before a; a sort that
    // ignores case would put it last.
    const QHash<QString, QString> fields{{u"template"_qs, u"t"_qs},
                                         {u"template_version"_qs, u"1"_qs},
                                         {u"last_updated"_qs, u"d"_qs},
                                         {u"status"_qs, u"s"_qs},
                                         {u"Zeta"_qs, u"z"_qs},
                                         {u"b"_qs, u""_qs},
                                         {u"A"_qs, u""_qs},
                                         {u"a"_qs, u""_qs}};
    QStringList keys;
    for (const auto& [key, value] : MetaBlockRows::sorted(fields))
        keys << key;
    QCOMPARE(keys,
             QStringList({u"A"_qs, u"Zeta"_qs, u"a"_qs, u"b"_qs, u"last_updated"_qs, u"status"_qs, u"template"_qs,
                          u"template_version"_qs}));
}

void TestInspectorText::skillTable_data()
{
    QTest::addColumn<QString>("templateID");
    QTest::addColumn<QString>("slug");
    QTest::newRow("screenplay") << "screenplay-starter"
                                << "screenplay-logline";
    // The ending -de does not change which skill is found. It is not enough by itself, though:
    // recipe-de below finds nothing, just like recipe. An empty slug in a row stands for no skill.
    QTest::newRow("german edition") << "screenplay-starter-de"
                                    << "screenplay-logline";
    QTest::newRow("canvas") << "business-model-canvas"
                            << "bmc-block-fill";
    QTest::newRow("pitch") << "investor-pitch-deck"
                           << "pitch-arc-check";
    QTest::newRow("landing") << "landing-page-copy-de"
                             << "landing-cta-variants";
    QTest::newRow("podcast") << "podcast-episode"
                             << "podcast-shownotes";
    QTest::newRow("research") << "research-paper"
                              << "research-abstract";
    QTest::newRow("unknown") << "recipe"
                             << "";
    QTest::newRow("unknown german") << "recipe-de"
                                    << "";
    QTest::newRow("case matters") << "Research-Paper"
                                  << "";
}

void TestInspectorText::skillTable()
{
    QFETCH(QString, templateID);
    QFETCH(QString, slug);
    const std::optional<AISkill> skill = AISkill::forTemplate(templateID);
    QCOMPARE(skill.has_value(), !slug.isEmpty());
    if (skill)
        QCOMPARE(skill->slug, slug);
    QCOMPARE(AISkill::forTemplate(u"screenplay-starter-de"_qs)->title, u"inspector.skill.logline"_qs);
}

QUILLMERE_TEST_GUILESS_MAIN(TestInspectorText)
} // namespace tst_inspectortext
#include "tst_inspectortext.moc"
