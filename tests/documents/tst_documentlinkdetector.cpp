#include <QTest>

#include "documents/documentlinkdetector.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_documentlinkdetector {

using namespace Qt::StringLiterals;

class TestDocumentLinkDetector : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void links_data();
    void links();
    void offsetsAreUtf16Units();
    void nextMatchStartsAtTheGivenOffset();
    void pathologicalTextIsScannedInLinearTime_data();
    void pathologicalTextIsScannedInLinearTime();
};

void TestDocumentLinkDetector::links_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // Scheme addresses.
    QTest::newRow("https") << u"https://example.com"_s << QStringList{u"https://example.com"_s};
    QTest::newRow("http with path, query and fragment, sentence end")
        << u"Visit http://example.com/path?q=1&r=2#frag."_s << QStringList{u"http://example.com/path?q=1&r=2#frag"_s};
    QTest::newRow("ftp") << u"ftp://files.example.net/pub/a.tar.gz"_s
                         << QStringList{u"ftp://files.example.net/pub/a.tar.gz"_s};
    QTest::newRow("other scheme") << u"clone ssh://git@host.example:22/repo.git now"_s
                                  << QStringList{u"ssh://git@host.example:22/repo.git"_s};
    QTest::newRow("file scheme") << u"file:///home/ada/notes"_s << QStringList{u"file:///home/ada/notes"_s};
    QTest::newRow("upper-case scheme") << u"HTTPS://EXAMPLE.COM/A"_s << QStringList{u"HTTPS://EXAMPLE.COM/A"_s};
    QTest::newRow("after a colon") << u"Source:https://example.com"_s << QStringList{u"https://example.com"_s};
    QTest::newRow("mailto") << u"mailto:ada@example.org"_s << QStringList{u"mailto:ada@example.org"_s};
    // The question mark belongs to the query, while the exclamation mark at the end is left to the
    // sentence.
    QTest::newRow("mailto with query") << u"write to mailto:ada@example.org?subject=Hi!"_s
                                       << QStringList{u"mailto:ada@example.org?subject=Hi"_s};
    QTest::newRow("balanced parentheses kept")
        << u"https://en.wikipedia.org/wiki/Go_(game)"_s << QStringList{u"https://en.wikipedia.org/wiki/Go_(game)"_s};
    QTest::newRow("in parentheses") << u"(see https://example.com/a)"_s << QStringList{u"https://example.com/a"_s};
    // A closing parenthesis at the end is dropped only when it lacks a partner: the dot and the
    // outer one go, the one that closes (game stays.
    QTest::newRow("balanced inside parentheses")
        << u"(https://en.wikipedia.org/wiki/Go_(game))."_s << QStringList{u"https://en.wikipedia.org/wiki/Go_(game)"_s};
    QTest::newRow("Markdown link") << u"[Docs](https://example.com/docs)"_s
                                   << QStringList{u"https://example.com/docs"_s};
    // The label is a link of its own, so one Markdown link gives two matches.
    QTest::newRow("Markdown link with address text")
        << u"[example.com](https://example.com)"_s << QStringList{u"example.com"_s, u"https://example.com"_s};
    QTest::newRow("angle brackets") << u"<https://example.com>"_s << QStringList{u"https://example.com"_s};
    QTest::newRow("quotes") << u"\"https://example.com\" and 'https://example.org'"_s
                            << QStringList{u"https://example.com"_s, u"https://example.org"_s};
    QTest::newRow("trailing dots and exclamation")
        << u"https://example.com/x...!"_s << QStringList{u"https://example.com/x"_s};
    QTest::newRow("unbalanced closing") << u"https://example.com/x)."_s << QStringList{u"https://example.com/x"_s};
    QTest::newRow("backticks") << u"`https://example.com`"_s << QStringList{u"https://example.com"_s};
    // The emoji is cut off but the slash before it stays; in the next row ß counts as part of the
    // path.
    QTest::newRow("emoji ends an address") << u"https://example.com/🎉"_s << QStringList{u"https://example.com/"_s};
    QTest::newRow("non-ASCII path") << u"https://de.wikipedia.org/wiki/Straße"_s
                                    << QStringList{u"https://de.wikipedia.org/wiki/Straße"_s};

    // www. and bare domains.
    QTest::newRow("www") << u"www.example.de"_s << QStringList{u"www.example.de"_s};
    QTest::newRow("www upper case") << u"WWW.EXAMPLE.COM"_s << QStringList{u"WWW.EXAMPLE.COM"_s};
    QTest::newRow("www takes any top-level domain") << u"www.example.md/x"_s << QStringList{u"www.example.md/x"_s};
    QTest::newRow("bare domain") << u"example.com"_s << QStringList{u"example.com"_s};
    QTest::newRow("bare domain with path")
        << u"docs.qt.io/qt-6/qstring.html"_s << QStringList{u"docs.qt.io/qt-6/qstring.html"_s};
    QTest::newRow("two-level country domain") << u"bbc.co.uk/news"_s << QStringList{u"bbc.co.uk/news"_s};
    QTest::newRow("port") << u"example.com:8080/api"_s << QStringList{u"example.com:8080/api"_s};
    // A colon joins the address only with a port after it, as in the row above.
    QTest::newRow("colon without port") << u"Go to example.com: now"_s << QStringList{u"example.com"_s};
    QTest::newRow("list with punctuation") << u"example.com, example.org; example.net."_s
                                           << QStringList{u"example.com"_s, u"example.org"_s, u"example.net"_s};
    // Underscores around an address are emphasis and are left out; within a word, as in
    // abc_example.com below, they prevent a link.
    QTest::newRow("emphasis") << u"**example.com** and _example.org_ and __ada@example.net__"_s
                              << QStringList{u"example.com"_s, u"example.org"_s, u"ada@example.net"_s};
    QTest::newRow("exclamation") << u"Wow, example.com!"_s << QStringList{u"example.com"_s};
    QTest::newRow("upper-case domain") << u"EXAMPLE.COM"_s << QStringList{u"EXAMPLE.COM"_s};
    QTest::newRow("international label") << u"café.fr"_s << QStringList{u"café.fr"_s};
    QTest::newRow("hyphen and digits") << u"my-site2.io"_s << QStringList{u"my-site2.io"_s};

    // E-mail addresses.
    QTest::newRow("e-mail") << u"ada@example.org"_s << QStringList{u"ada@example.org"_s};
    QTest::newRow("e-mail with dots and plus")
        << u"first.last+tag@mail.example.co.uk."_s << QStringList{u"first.last+tag@mail.example.co.uk"_s};
    QTest::newRow("e-mail in angle brackets") << u"<ada@example.org>"_s << QStringList{u"ada@example.org"_s};
    QTest::newRow("e-mail with any top-level domain")
        << u"me@host.example.md"_s << QStringList{u"me@host.example.md"_s};

    // Mixed.
    QTest::newRow("several kinds") << u"a https://a.org b www.b.net c c.com d d@e.fr"_s
                                   << QStringList{u"https://a.org"_s, u"www.b.net"_s, u"c.com"_s, u"d@e.fr"_s};
    QTest::newRow("after emoji") << u"😀example.com"_s << QStringList{u"example.com"_s};

    // Not links.
    QTest::newRow("abbreviations") << u"e.g. i.e. a.m. Mr.Smith"_s << QStringList{};
    QTest::newRow("version numbers") << u"version 1.2.3 and 3.14"_s << QStringList{};
    // Country codes such as md, sh and rs are real top-level domains, yet a bare name ending in
    // one of these is taken for a file.
    QTest::newRow("file names") << u"README.md notes.md run.sh main.rs index.html file.txt"_s << QStringList{};
    QTest::newRow("code") << u"user.id item.name console.log"_s << QStringList{};
    QTest::newRow("forgotten space") << u"the end.It was"_s << QStringList{};
    QTest::newRow("scheme without address") << u"http:// and mailto: and mailto:nobody"_s << QStringList{};
    QTest::newRow("www without top-level domain") << u"www.example"_s << QStringList{};
    // The domain bar has no ending, and in bar.c the single letter is not accepted as one.
    QTest::newRow("address without domain") << u"foo@bar and foo@bar.c"_s << QStringList{};
    QTest::newRow("mention") << u"@example.com"_s << QStringList{};
    QTest::newRow("inside a word") << u"abc_example.com my__example.org"_s << QStringList{};
    QTest::newRow("after a slash") << u"src/example.com"_s << QStringList{};
    // A match may not stop inside a word: com is followed by x, or by an underscore and x, so
    // neither text gives example.com.
    QTest::newRow("domain running on into a word") << u"example.comx example.com_x"_s << QStringList{};
    QTest::newRow("single label") << u"localhost and a.b"_s << QStringList{};
    QTest::newRow("empty") << QString() << QStringList{};
}

void TestDocumentLinkDetector::links()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    // The substrings are cut out by start and length, so a wrong offset shows as a wrong text.
    QStringList found;
    for (const auto& match : DocumentLinkDetector::matches(text))
        found.append(text.mid(match.start, match.length));
    QCOMPARE(found, expected);
    QCOMPARE(DocumentLinkDetector::count(text), expected.size());
}

void TestDocumentLinkDetector::offsetsAreUtf16Units()
{
    // The emoji and the letter 𝒜 take two units each.
    const QString text = u"😀 see https://example.com/𝒜 or ada@example.org"_s;
    // The first emoji takes units 0 and 1, so https starts at 7. Its address has 20 units plus two
    // for the letter and ends before 29; a space, the word "or" and another space put ada at 33.
    const QList<DocumentLinkDetector::Match> expected{{7, 22}, {33, 15}};
    QCOMPARE(DocumentLinkDetector::matches(text), expected);
}

void TestDocumentLinkDetector::nextMatchStartsAtTheGivenOffset()
{
    const QString text = u"a.com b.com"_s;
    QCOMPARE(DocumentLinkDetector::nextMatch(text, 0), (DocumentLinkDetector::Match{0, 5}));
    // Unit 1 lies within a.com, and the rest of that link is not reported as one; the next is
    // b.com at 6.
    QCOMPARE(DocumentLinkDetector::nextMatch(text, 1), (DocumentLinkDetector::Match{6, 5}));
    QCOMPARE(DocumentLinkDetector::nextMatch(text, 7), std::nullopt);
    // A negative offset searches from the start, and one past the 11 units finds nothing.
    QCOMPARE(DocumentLinkDetector::nextMatch(text, -3), (DocumentLinkDetector::Match{0, 5}));
    QCOMPARE(DocumentLinkDetector::nextMatch(text, 99), std::nullopt);
}

void TestDocumentLinkDetector::pathologicalTextIsScannedInLinearTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("count");

    // Each of these would take minutes if a failed attempt rescanned the rest of the text.
    QTest::newRow("mailto without address") << u"mailto:x("_s.repeated(40000) << qsizetype(0);
    QTest::newRow("parentheses") << u"a("_s.repeated(100000) << qsizetype(0);
    QTest::newRow("dotted labels") << u"a."_s.repeated(100000) << qsizetype(0);
    // Each + may belong to the local part of an e-mail address, but no @ ever follows, so an
    // attempt fails wherever it starts.
    QTest::newRow("local parts") << u"a.b+"_s.repeated(50000) << qsizetype(0);
    // A single address with 100,000 parentheses left open, which puts the load on the balancing
    // within one match.
    QTest::newRow("one long address") << (u"https://example.com/"_s + u"a("_s.repeated(100000)) << qsizetype(1);
}

void TestDocumentLinkDetector::pathologicalTextIsScannedInLinearTime()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, count);
    // No time is measured here: a slow scan shows as a run that takes minutes, which Qt Test's
    // time limit per function can end.
    QCOMPARE(DocumentLinkDetector::count(text), count);
}

QUILLMERE_TEST_GUILESS_MAIN(TestDocumentLinkDetector)
} // namespace tst_documentlinkdetector
#include "tst_documentlinkdetector.moc"
