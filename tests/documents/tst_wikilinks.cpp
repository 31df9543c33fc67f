/*
 * Tests how links in double brackets are found in a text and split into target, fragment and
 * alias. Expected results come from two sources: tables written by hand, and linksByPattern(),
 * which reads the same text with the shared regular expression and must agree with wikilinks() on
 * the table rows and on short texts tried exhaustively. Further tests hold forEachNoteReference()
 * to reading each line alone, give wikilinks() very long failing input, and check splitTarget() by
 * itself. Locations and lengths are in UTF-16 units and take in the brackets.
 */
#include <QRegularExpression>
#include <QTest>

#include "documents/wikilinks.h"
#include "foundation/textrules.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_wikilinks {

namespace {

// "id / target / alias / location+length", the alias written <none> when absent, and
// " #" and the fragment when there is one.
QString describe(const DocumentLink& link)
{
    // An alias that is present but empty prints as nothing between its slashes, so it can't pass
    // for an absent one; an empty fragment leaves a bare " #" in the same way.
    return QStringLiteral("%1 / %2 / %3 / %4+%5%6")
        .arg(link.id, link.target, link.alias.value_or(QStringLiteral("<none>")))
        .arg(link.range.location)
        .arg(link.range.length)
        .arg(link.fragment ? u" #"_qs + *link.fragment : QString());
}

QStringList describe(const QList<DocumentLink>& links)
{
    QStringList list;
    for (const DocumentLink& link : links)
        list.append(describe(link));
    return list;
}

// The links as a left-to-right search with the shared pattern gives them.
QList<DocumentLink> linksByPattern(const QString& text)
{
    QList<DocumentLink> links;
    // globalMatch() goes on after the end of each match, so links never overlap. Groups 1, 2 and 3
    // are target, fragment and alias.
    auto it = Wikilinks::wikilinkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString target = TextRules::trimmedWhitespaceAndNewlines(match.captured(1));
        std::optional<QString> fragment;
        // A group that took no part in the match starts at -1, while one that matched empty text
        // has a real start. So "[[#]]" gets a fragment that is empty and "[[a]]" gets none.
        if (match.capturedStart(2) >= 0)
            fragment = TextRules::trimmedWhitespaceAndNewlines(match.captured(2));
        std::optional<QString> alias;
        if (match.capturedStart(3) >= 0)
            alias = TextRules::trimmedWhitespaceAndNewlines(match.captured(3));
        const qsizetype location = match.capturedStart(0);
        // The id is built from the trimmed texts, while the range is that of the whole match,
        // brackets and blanks included.
        links.append({DocumentLink::makeId(target, alias, location), target, alias,
                      TextRange{location, match.capturedLength(0)}, fragment});
    }
    return links;
}

} // namespace

class TestWikilinks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void wikilinks_data();
    void wikilinks();
    void agreesWithThePatternOnEveryShortText();
    void everyLineIsReadAlone();
    void longUnclosedRuns_data();
    void longUnclosedRuns();
    void noteReferences_data();
    void noteReferences();
    void splitTarget_data();
    void splitTarget();
};

void TestWikilinks::initTestCase()
{
    TestEnvironment::isolate();
}

// The id is target, alias and location joined by bars. An absent alias leaves its place empty, as
// in "A||4", and the fragment is not part of the id.
void TestWikilinks::wikilinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("locations in UTF-16 units")
        << u"abcd[[A]]efghi[[B|bee]]"_qs << QStringList{"A||4 / A / <none> / 4+5", "B|bee|14 / B / bee / 14+9"};
    // The emoji takes two units and the blank one, so the link starts at 3.
    QTest::newRow("emoji before a link") << u"😀 [[Ideas|my idea]]"_qs
                                         << QStringList{"Ideas|my idea|3 / Ideas / my idea / 3+17"};
    QTest::newRow("links to a heading") << u"[[Note#Heading]] [[Note#Heading|label]]"_qs
                                        << QStringList{"Note||0 / Note / <none> / 0+16 #Heading",
                                                       "Note|label|17 / Note / label / 17+22 #Heading"};
    QTest::newRow("link to a block") << u"[[ Note # ^abc-1 |x]]"_qs
                                     << QStringList{"Note|x|0 / Note / x / 0+21 #^abc-1"};
    // An empty target is allowed when a "#" follows, whereas "[[]]" and "[[|label]]" are no links.
    QTest::newRow("links within the same note")
        << u"[[#Part]] [[ #x|y]] [[#]]"_qs
        << QStringList{"||0 /  / <none> / 0+9 #Part", "|y|10 /  / y / 10+9 #x", "||20 /  / <none> / 20+5 #"};
    QTest::newRow("further hashes stay in the fragment")
        << u"[[a#b#c]]"_qs << QStringList{"a||0 / a / <none> / 0+9 #b#c"};
    // The fragment is stricter than the target and the alias, which may hold a single "[": this
    // candidate fails as a whole.
    QTest::newRow("a fragment holds no bracket") << u"[[a#b[c]] [[d]]"_qs << QStringList{"d||10 / d / <none> / 10+5"};
    QTest::newRow("a link within the same note with an empty alias") << u"[[#a|]]"_qs << QStringList{};
    QTest::newRow("empty target") << u"[[]] [[|label]]"_qs << QStringList{};
    QTest::newRow("trimmed") << u"[[ Ideas |  my idea ]]"_qs << QStringList{"Ideas|my idea|0 / Ideas / my idea / 0+22"};
    QTest::newRow("further bars stay in the alias") << u"[[a|b|c]]"_qs << QStringList{"a|b|c|0 / a / b|c / 0+9"};
    QTest::newRow("empty alias") << u"[[a|]]"_qs << QStringList{};
    // The alias needs at least one unit before trimming: a blank is enough and trims to an empty
    // alias, while "[[a|]]" is no link at all. A target of blanks is accepted in the same way.
    QTest::newRow("alias of spaces") << u"[[a| ]]"_qs << QStringList{"a||0 / a /  / 0+7"};
    QTest::newRow("target of spaces") << u"[[ \t]]"_qs << QStringList{"||0 /  / <none> / 0+6"};
    // The brackets at 1 and 2 form a "[[" of their own, which starts afresh, so the link lies at 1
    // with length 5.
    QTest::newRow("a third bracket: the link opens at the last two")
        << u"[[[a]]"_qs << QStringList{"a||1 / a / <none> / 1+5"};
    QTest::newRow("four brackets on each side") << u"[[[[b]]]]"_qs << QStringList{"b||2 / b / <none> / 2+5"};
    QTest::newRow("a single bracket stays in the target and the alias")
        << u"[[a[b]] [[c|d[e]]"_qs
        << QStringList{"a[b||0 / a[b / <none> / 0+7", "c|d[e|8 / c / d[e / 8+9"};
    QTest::newRow("extra closing bracket") << u"[[a]]]"_qs << QStringList{"a||0 / a / <none> / 0+5"};
    QTest::newRow("unclosed") << u"[[a ]  [[b|c] [[d"_qs << QStringList{};
    // A "[[" starts a link afresh, and a line break ends the attempt: the target, the
    // fragment and the alias each stay on one line and hold no "[[".
    QTest::newRow("a [[ in a code span before a link")
        << u"- Select text and then type `[[`.\n- Open the [[Command palette]]"_qs
        << QStringList{"Command palette||45 / Command palette / <none> / 45+19"};
    QTest::newRow("a bare [[ before a link") << u"[[ a [[B]]"_qs << QStringList{"B||5 / B / <none> / 5+5"};
    QTest::newRow("[[a[[b]]") << u"[[a[[b]]"_qs << QStringList{"b||3 / b / <none> / 3+5"};
    QTest::newRow("a [[ in the alias") << u"[[a|see [[b]]"_qs << QStringList{"b||8 / b / <none> / 8+5"};
    QTest::newRow("an alias that opens with [[") << u"[[a|[[b|c]]"_qs << QStringList{"b|c|4 / b / c / 4+7"};
    QTest::newRow("a [[ in the fragment") << u"[[a#x[[b]]"_qs << QStringList{"b||5 / b / <none> / 5+5"};
    QTest::newRow("across lines") << u"[[a\r\nb|c\nd]]"_qs << QStringList{};
    QTest::newRow("an alias across lines, then a link") << u"[[a|b\nc]] [[d]]"_qs
                                                         << QStringList{"d||10 / d / <none> / 10+5"};
    QTest::newRow("a fragment across lines, then a link") << u"[[a#b\nc]] [[d]]"_qs
                                                           << QStringList{"d||10 / d / <none> / 10+5"};
    // Trimming would remove these breaks, but they end the attempt first, so neither A nor B is a
    // link.
    QTest::newRow("a line break around the target") << u"[[\nA]] [[B\n]] [[C]]"_qs
                                                     << QStringList{"C||14 / C / <none> / 14+5"};
    const QList<std::pair<const char*, QString>> breaks{
        {"LF", u"\n"_qs},          {"CR", u"\r"_qs},          {"CR LF", u"\r\n"_qs},
        {"VT", u"\u000B"_qs},      {"FF", u"\u000C"_qs},      {"NEL", u"\u0085"_qs},
        {"U+2028", u"\u2028"_qs}, {"U+2029", u"\u2029"_qs}};
    for (const auto& [name, lineBreak] : breaks) {
        // "[[one" is 5 units and "two]] " is 6, so the second link starts at 11 plus the size of
        // the break: 12 for LF, 13 for CR LF.
        const QString at = QString::number(11 + lineBreak.size());
        QTest::addRow("%s in the target ends the attempt", name)
            << u"[[one"_qs + lineBreak + u"two]] [[c]]"_qs
            << QStringList{u"c||"_qs + at + u" / c / <none> / "_qs + at + u"+5"_qs};
    }
    QTest::newRow("a single closing bracket, then a link") << u"[[a]b]] [[c]]"_qs
                                                            << QStringList{"c||8 / c / <none> / 8+5"};
    // After a failure the search has to go on inside the failed candidate, or the link at 4 would
    // be missed.
    QTest::newRow("failed candidate, then a link inside it")
        << u"[[x#[[y]]"_qs << QStringList{"y||4 / y / <none> / 4+5"};
    QTest::newRow("same text twice") << u"[[A]][[A]]"_qs
                                     << QStringList{"A||0 / A / <none> / 0+5", "A||5 / A / <none> / 5+5"};
    // A table row escapes the "|" before the alias: "\\|" opens the alias as "|" does.
    QTest::newRow("an escaped bar in a table row")
        << u"| [[المخطط\\|الخطة]] |"_qs << QStringList{u"المخطط|الخطة|2 / المخطط / الخطة / 2+17"_qs};
    // The backslash goes with the bar: it counts in the lengths, 16 and 12, but is left out of the
    // fragment and the target.
    QTest::newRow("an escaped bar after a heading and after blanks")
        << u"[[Note#Part\\|x]] [[ Old \\|y]]"_qs
        << QStringList{u"Note|x|0 / Note / x / 0+16 #Part"_qs, u"Old|y|17 / Old / y / 17+12"_qs};
    // A backslash that belongs to the bar is no target, so the first is no link; in the second the
    // "#" allows the empty target.
    QTest::newRow("no target before an escaped bar")
        << u"[[\\|x]] [[#\\|y]]"_qs << QStringList{u"|y|8 /  / y / 8+8 #"_qs};
    // Only a backslash right before the bar that opens the alias is dropped. Further on it stays,
    // as in "e\|f".
    QTest::newRow("a backslash elsewhere stays")
        << u"[[a\\]] [[b\\#c]] [[d|e\\|f]]"_qs
        << QStringList{u"a\\||0 / a\\ / <none> / 0+6"_qs, u"b\\||7 / b\\ / <none> / 7+8 #c"_qs,
                       u"d|e\\|f|16 / d / e\\|f / 16+10"_qs};
    QTest::newRow("two backslashes before the bar: one stays")
        << u"[[a\\\\|b]]"_qs << QStringList{u"a\\|b|0 / a\\ / b / 0+9"_qs};
    QTest::newRow("inside frontmatter and code")
        << u"---\nup: [[Home]]\n---\n`[[Code]]`"_qs
        << QStringList{"Home||8 / Home / <none> / 8+8", "Code||22 / Code / <none> / 22+8"};
}

void TestWikilinks::wikilinks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const QList<DocumentLink> links = Wikilinks::wikilinks(text);
    QCOMPARE(describe(links), expected);
    // Each row holds the pattern to the same expected result as wikilinks().
    QCOMPARE(links, linksByPattern(text));
}

void TestWikilinks::agreesWithThePatternOnEveryShortText()
{
    // Every text of up to seven characters over the characters that matter.
    const QString alphabet = QStringLiteral("[]|#a\\ \n");
    // Eight characters at lengths 0 to 7 make 2,396,745 texts, and one more unit of length would
    // multiply that by about eight.
    for (int length = 0; length <= 7; ++length) {
        QList<int> digits(length, 0);
        while (true) {
            QString text;
            for (int d : digits)
                text.append(alphabet.at(d));
            const QList<DocumentLink> links = Wikilinks::wikilinks(text);
            if (links != linksByPattern(text))
                QFAIL(qPrintable(u"differs from the pattern on \""_qs + text + u'"'));
            int i = 0;
            // Adds one with carry: a digit that reaches 8 goes back to 0 and the next one is
            // raised, so {7, 0} becomes {0, 1}. Once all digits have wrapped, i equals length and
            // the texts of that length are done; for length 0 that is so after the one empty text.
            while (i < length && ++digits[i] == alphabet.size())
                digits[i++] = 0;
            if (i == length)
                break;
        }
    }
}

// A link lies within a line: the links of a text are those of each of its lines read
// alone (an editor's undo history takes a rename's links step by step on this, reading
// only the lines a step touched). Every text of up to seven characters over the
// characters that matter, with line breaks of several kinds.
void TestWikilinks::everyLineIsReadAlone()
{
    // Nine characters, three of them line breaks, make 5,380,840 texts; CR and LF also meet as a
    // pair.
    const QString alphabet = QStringLiteral("[]|#a\\\n\r\u2028");
    // The offset turns a location within a line into one within the whole text, so that both
    // readings can be compared as strings.
    const auto references = [](QStringView text, qsizetype offset) {
        QStringList found;
        Wikilinks::forEachNoteReference(text, [&](const Wikilinks::NoteReference& reference) {
            found.append(u"%1 %2+%3"_qs.arg(reference.target).arg(reference.location + offset).arg(reference.length));
        });
        return found;
    };
    for (int length = 0; length <= 7; ++length) {
        QList<int> digits(length, 0);
        while (true) {
            QString text;
            for (int d : digits)
                text.append(alphabet.at(d));
            QStringList byLines;
            qsizetype start = 0;
            // i runs one past the last unit so that the last line, which no break ends, is read
            // too. For "a\n[[a]]" the second line starts at 2, and its link, at 0 within the line,
            // is reported as "a 2+5".
            for (qsizetype i = 0; i <= text.size(); ++i) {
                if (i < text.size() && !TextRules::isLineBreak(text[i].unicode()))
                    continue;
                // The break belongs to neither line. CR LF therefore gives an empty line in
                // between, which holds no link.
                byLines += references(QStringView(text).sliced(start, i - start), start);
                start = i + 1;
            }
            if (references(text, 0) != byLines)
                QFAIL(qPrintable(u"the lines of \""_qs + text + u"\" read alone give other links"_qs));
            int i = 0;
            // The same count with carry as in the test before, in base 9.
            while (i < length && ++digits[i] == alphabet.size())
                digits[i++] = 0;
            if (i == length)
                break;
        }
    }
}

void TestWikilinks::longUnclosedRuns_data()
{
    // Long runs of candidates that fail, on which a search that read on from each "[[" to the
    // end of the text would take time that grows with the square of its length.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // 50,000 times 4 units make 200,000, so the last "[[a|" starts at 199,996.
    const QString run = u"[[a|"_qs.repeated(50'000);
    QTest::newRow("never closed") << run + u"]x]"_qs << QStringList{};
    // Each alias would hold the next "[[": only the last one can be a link.
    QTest::newRow("closed at the end") << run + u"]]"_qs << QStringList{};
    // The b gives the last alias the one unit it needs; in the row before, the last alias is
    // empty.
    QTest::newRow("closed at the end after an alias")
        << run + u"b]]"_qs << QStringList{u"a|b|199996 / a / b / 199996+7"_qs};
    // 3 units each, so the last candidate starts at 150,000 - 3 = 149,997.
    QTest::newRow("targets cut short by the next [[")
        << u"[[a"_qs.repeated(50'000) + u"]]"_qs << QStringList{u"a||149997 / a / <none> / 149997+5"_qs};
    QTest::newRow("targets cut short by line breaks")
        << u"[[a\n"_qs.repeated(50'000) + u"[[b]]"_qs << QStringList{u"b||200000 / b / <none> / 200000+5"_qs};
}

void TestWikilinks::longUnclosedRuns()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(Wikilinks::wikilinks(text)), expected);
}

void TestWikilinks::noteReferences_data()
{
    // "target location+length", with " #" for a link to a heading.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("link and links to a heading")
        << u"[[A]] [[B#Part]] [[ C #x|label]]"_qs
        << QStringList{u"A 0+5"_qs, u"B 6+10 #"_qs, u"C 17+15 #"_qs};
    QTest::newRow("empty heading") << u"[[A#]]"_qs << QStringList{u"A 0+6 #"_qs};
    // A link that names only a heading has an empty target, and the callback is not called for it.
    QTest::newRow("heading of the same note names no note") << u"[[#Part]] [[ #x]]"_qs << QStringList{};
    QTest::newRow("not closed") << u"[[A#x] [[B#y"_qs << QStringList{};
    // The first link to begin wins, whichever kind it is.
    QTest::newRow("inside an alias") << u"[[a|b [[c#d]]"_qs << QStringList{u"c 6+7 #"_qs};
    QTest::newRow("wikilink after an unclosed heading") << u"[[a#b [[c]]"_qs << QStringList{u"c 6+5"_qs};
    QTest::newRow("between wikilinks") << u"[[A]][[B#h]][[C]]"_qs
                                       << QStringList{u"A 0+5"_qs, u"B 5+7 #"_qs, u"C 12+5"_qs};
    // A "#" after the bar belongs to the alias, so this is not a link to a heading.
    QTest::newRow("an alias with a hash") << u"[[A|see #2]]"_qs << QStringList{u"A 0+12"_qs};
    QTest::newRow("heading with a bar") << u"[[A#h|x|y]]"_qs << QStringList{u"A 0+11 #"_qs};
    QTest::newRow("line break around the note") << u"[[\r\nA\n#h]]"_qs << QStringList{};
    QTest::newRow("blanks around the note") << u"[[ \tA #h]]"_qs << QStringList{u"A 0+10 #"_qs};
    // The first link ends at 2 + 17 = 19 and " | " takes 3 units, so the second starts at 22.
    QTest::newRow("an escaped bar in a table row")
        << u"| [[المخطط\\|الخطة]] | [[ការដំឡើង Obsidian#ជំហាន\\|ដំឡើង]] |"_qs
        << QStringList{u"المخطط 2+17"_qs, u"ការដំឡើង Obsidian 22+34 #"_qs};
}

void TestWikilinks::noteReferences()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QStringList found;
    // The list is filled in call order, so the comparison also checks that references come from
    // left to right.
    Wikilinks::forEachNoteReference(text, [&](const Wikilinks::NoteReference& reference) {
        found.append(u"%1 %2+%3%4"_qs.arg(reference.target)
                         .arg(reference.location)
                         .arg(reference.length)
                         .arg(reference.toHeading ? u" #"_qs : QString()));
    });
    QCOMPARE(found, expected);
}

// The split is at the first "#", and the blanks around each of the two parts are trimmed.
void TestWikilinks::splitTarget_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("fragment"); // "<none>" when absent
    QTest::newRow("plain") << u" Note "_qs << u"Note"_qs << u"<none>"_qs;
    QTest::newRow("heading") << u"Note # Part one "_qs << u"Note"_qs << u"Part one"_qs;
    QTest::newRow("block") << u"Folder/Note#^id"_qs << u"Folder/Note"_qs << u"^id"_qs;
    QTest::newRow("same note") << u"#Part"_qs << QString() << u"Part"_qs;
    QTest::newRow("split at the first hash") << u"a#b#c"_qs << u"a"_qs << u"b#c"_qs;
    QTest::newRow("empty fragment") << u"a#"_qs << u"a"_qs << QString();
}

void TestWikilinks::splitTarget()
{
    QFETCH(QString, written);
    QFETCH(QString, note);
    QFETCH(QString, fragment);
    const Wikilinks::SplitTarget split = Wikilinks::splitTarget(written);
    QCOMPARE(split.note, note);
    QCOMPARE(split.fragment.value_or(u"<none>"_qs), fragment);
}

QUILLMERE_TEST_GUILESS_MAIN(TestWikilinks)
} // namespace tst_wikilinks
#include "tst_wikilinks.moc"
