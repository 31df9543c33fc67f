/*
 * Checks the word, character, line and link counts computed from a text, the signature derived
 * from it, and the joining of counts with a caret position. compute_data supplies a table of texts
 * with expected counts, and Qt Test calls compute once for each row. The other two tests build
 * their own values. Before any of them, initTestCase isolates the environment.
 */
#include <QTest>

#include "documents/documentstatistics.h"
#include "documents/documentstats.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_documentstatistics {

using namespace Qt::StringLiterals;

class TestDocumentStatistics : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void compute_data();
    void compute();
    void signatureFollowsTheText();
    void statsCarryTheCaret();
};

// Words are runs between white space, so a lone # counts as one. Characters are grapheme clusters,
// not UTF-16 units. Lines are the cuts plus one, so even an empty text has one line.
void TestDocumentStatistics::compute_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("words");
    QTest::addColumn<qint64>("characters");
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<qint64>("links");

    QTest::newRow("empty") << QString() << 0LL << 0LL << 1LL << 0LL;
    QTest::newRow("two spaces and a final line feed") << u"Hello  world\n"_s << 2LL << 13LL << 2LL << 0LL;
    QTest::newRow("CR LF is one character and one cut") << u"a\r\nb"_s << 2LL << 3LL << 2LL << 0LL;
    QTest::newRow("web address and wikilink")
        << u"See https://example.com and [[Project Plan]]."_s << 5LL << 45LL << 1LL << 2LL;
    QTest::newRow("aliased wikilink and e-mail")
        << u"[[Notes/Plan|the plan]] mail ada@example.org"_s << 4LL << 44LL << 1LL << 2LL;
    QTest::newRow("wikilinks with and without alias, to a heading and within the note")
        << u"[[a]][[b|B]] [[Note#Part]] [[#Top]]"_s << 3LL << 35LL << 1LL << 4LL;
    QTest::newRow("address inside a wikilink counts twice") << u"[[example.com]]"_s << 1LL << 15LL << 1LL << 2LL;
    QTest::newRow("lone CR separates words, does not cut") << u"a\rb"_s << 2LL << 3LL << 1LL << 0LL;
    QTest::newRow("only line breaks") << u"\n\n"_s << 0LL << 2LL << 3LL << 0LL;
    QTest::newRow("CR LF pairs") << u"\r\n\r\n"_s << 0LL << 2LL << 3LL << 0LL;
    QTest::newRow("CR LF text counts as its LF form")
        << u"# Title\r\n\r\nFirst paragraph.\r\nSecond one.\r\n"_s << 6LL << 38LL << 5LL << 0LL;
    // The characters are a, LF, b, CR LF, c, CR, CR LF and d, eight in all. The lone CR makes no
    // cut, so three cuts give four lines.
    QTest::newRow("mixed breaks, CR before CR LF") << u"a\nb\r\nc\r\r\nd"_s << 4LL << 8LL << 4LL << 0LL;
    QTest::newRow("Unicode white space") << u"a\u00A0b\u3000c\u2003d\u202Fe"_s << 5LL << 9LL << 1LL << 0LL;
    QTest::newRow("NEL and line separator split words, not lines")
        << u"a\u0085b\u2028c\u2029d"_s << 4LL << 7LL << 1LL << 0LL;
    QTest::newRow("byte order mark of the file is no character")
        << u"\uFEFFHi [[A]]\n"_s << 2LL << 9LL << 2LL << 1LL;
    QTest::newRow("zero-width space joins") << u"a\u200Bb"_s << 1LL << 3LL << 1LL << 0LL;
    QTest::newRow("emoji with skin tone") << u"👍🏽 ok"_s << 2LL << 4LL << 1LL << 0LL;
    QTest::newRow("family sequence and flag") << u"👨‍👩‍👧🇩🇪"_s << 1LL << 2LL << 1LL << 0LL;
    QTest::newRow("emoji before a flag") << u"😀🇩🇪"_s << 1LL << 2LL << 1LL << 0LL;
    // Regional indicators pair up from the left: two flags and a lone indicator make three
    // characters, the space one, and the emoji starts a new pairing for four more, 8 in total.
    QTest::newRow("flags and a lone regional indicator") << u"🇩🇪🇫🇷🇮 😀🇩🇪🇫🇷🇮"_s << 2LL << 8LL << 1LL << 0LL;
    QTest::newRow("combining accent") << u"cafe\u0301 noir"_s << 2LL << 9LL << 1LL << 0LL;
    QTest::newRow("Hangul jamo") << u"\u1100\u1161\u11A8"_s << 1LL << 1LL << 1LL << 0LL;
    QTest::newRow("heading over paragraphs")
        << u"# Title\n\nFirst paragraph.\nSecond one.\n"_s << 6LL << 38LL << 5LL << 0LL;
    // A long text is read a stretch at a time; its counts are those of its pieces.
    constexpr qint64 pieces = 200'000; // 17 units each, several stretches in all
    // Each piece has 4 words (emoji and flag form one), 12 characters and 2 cuts. The cuts add up
    // across pieces, but the extra line is counted once: 400,001 lines.
    QTest::newRow("long text") << u"word 😀🇩🇪 a\r\nb\n"_s.repeated(pieces) << 4 * pieces << 12 * pieces
                               << 2 * pieces + 1 << 0LL;
}

void TestDocumentStatistics::compute()
{
    QFETCH(QString, text);
    QFETCH(qint64, words);
    QFETCH(qint64, characters);
    QFETCH(qint64, lines);
    QFETCH(qint64, links);

    const DocumentStatsCore core = DocumentStatistics::compute(text);
    QCOMPARE(core.words, words);
    QCOMPARE(core.characters, characters);
    QCOMPARE(core.lines, lines);
    QCOMPARE(core.linkCount, links);
}

void TestDocumentStatistics::signatureFollowsTheText()
{
    const QString text = u"A note with 😀 and [[a link]]."_s;
    QString same = text;
    // Gives the copy its own buffer, so equal signatures must come from equal text and not from a
    // shared address.
    same.detach();
    QCOMPARE(DocumentStatistics::signature(same), DocumentStatistics::signature(text));
    QString changed = text;
    // Turns "note" into "mote" at the same length, so a signature built on length alone would fail
    // here.
    changed[2] = u'm';
    QVERIFY(DocumentStatistics::signature(changed) != DocumentStatistics::signature(text));
    QVERIFY(DocumentStatistics::signature(QString()) != DocumentStatistics::signature(u" "_s));
}

void TestDocumentStatistics::statsCarryTheCaret()
{
    // All six numbers differ, so a count or caret value landing in the wrong place shows up in the
    // comparison.
    const DocumentStatsCore core{3, 17, 2, 1};
    const DocumentStats stats = DocumentStats::from(core, 4, 9);
    QCOMPARE(stats, (DocumentStats{3, 17, 2, 1, 4, 9}));
}

QUILLMERE_TEST_GUILESS_MAIN(TestDocumentStatistics)
} // namespace tst_documentstatistics
#include "tst_documentstatistics.moc"
