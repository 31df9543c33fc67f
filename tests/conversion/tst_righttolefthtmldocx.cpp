#include "testregistry.h"
#include "righttoleftexportsfixture.h"

namespace tst_righttolefthtmldocx {

using namespace righttoleftexportsfixture;

// Right-to-left notes exported as HTML and DOCX: the directions of blocks, runs and
// tables, and left-to-right notes left as they were.
class TestRightToLeftHtmlDocx : public RightToLeftExportsTest {
    Q_OBJECT
private slots:
    void initTestCase() { RightToLeftExportsTest::initTestCase(); }

    void htmlMarksBlockDirections_data();
    void htmlMarksBlockDirections();
    void leftToRightHtmlStaysAsItWas();
    void docxMarksParagraphsRunsAndTables_data();
    void docxMarksParagraphsRunsAndTables();
};

void TestRightToLeftHtmlDocx::htmlMarksBlockDirections_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("tags");

    QTest::newRow("Hebrew paragraph, Latin first word of the next")
        << u"שלום world 123\n\nHello שלום\n"_s << QStringList{u"p rtl"_s, u"p"_s};
    QTest::newRow("Arabic heading after a number")
        << u"## 2024 تقرير report\n"_s << QStringList{u"h2 rtl"_s};
    // The markers and the syntax around the first word do not count; a link's target
    // neither.
    QTest::newRow("emphasis and link before the letters")
        << u"**[שלום](https://example.com/x)** world\n\n_[hello](https://example.com/שלום)_ עולם\n"_s
        << QStringList{u"p rtl"_s, u"p"_s};
    // Raw HTML is no letter of the text.
    QTest::newRow("raw HTML before the letters") << u"<b>שלום</b> world\n"_s << QStringList{u"p rtl"_s};
    // Items take their own direction; the list that of its first; an item without
    // letters that of its list.
    QTest::newRow("mixed list")
        << u"1. פריט one\n2. second item\n3. 100\n"_s
        << QStringList{u"ol rtl"_s, u"li"_s, u"li ltr"_s, u"li"_s};
    QTest::newRow("Latin list with an Arabic item")
        << u"- first\n- عنصر\n  - nested عربي\n"_s
        << QStringList{u"ul"_s, u"li"_s, u"li rtl"_s, u"ul ltr"_s, u"li"_s};
    QTest::newRow("loose list item's paragraph")
        << u"- פריט\n\n  second paragraph\n\n- שני\n"_s
        << QStringList{u"ul rtl"_s, u"li"_s, u"p"_s, u"p ltr"_s, u"li"_s, u"p"_s};
    // Code runs left to right, also in a right-to-left item.
    QTest::newRow("code block in a right-to-left list")
        << u"- פריט\n\n  ```\n  call();\n  ```\n\n```\nשלום();\n```\n"_s
        << QStringList{u"ul rtl"_s, u"li"_s, u"p"_s, u"pre ltr"_s, u"pre"_s};
    QTest::newRow("table and cells")
        << u"| שם | age |\n|---|---|\n| דנה | 30 |\n"_s
        << QStringList{u"table rtl"_s, u"th"_s, u"th ltr"_s, u"td"_s, u"td"_s};
    QTest::newRow("Latin table with a Hebrew cell")
        << u"| name | שם |\n|---|---|\n"_s << QStringList{u"table"_s, u"th"_s, u"th rtl"_s};
    // The author's own HTML is left as written, even where it looks like the blocks'.
    QTest::newRow("HTML block with a paragraph")
        << u"<div>\n<p>raw</p>\n</div>\n\nשלום <li>\n\n- <p>x</p> פריט\n"_s
        << QStringList{u"p"_s, u"p rtl"_s, u"li"_s, u"ul"_s, u"li"_s, u"p"_s};
    QTest::newRow("inline HTML like a paragraph's tag")
        << u"world <p> x\n\nשלום\n"_s << QStringList{u"p"_s, u"p"_s, u"p rtl"_s};
    // An isolate's letters are skipped (Unicode's rule P2).
    QTest::newRow("isolated Latin word first")
        << u"\u2066Latin\u2069 שלום\n"_s << QStringList{u"p rtl"_s};
    QTest::newRow("quote and footnote")
        << u"> ציטוט quote[^1]\n\n[^1]: הערה note\n"_s << QStringList{u"p rtl"_s, u"p rtl"_s};
}

void TestRightToLeftHtmlDocx::htmlMarksBlockDirections()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, tags);
    const auto bytes =
        MdfmtBridge::shared().exportDocument(ExportSource::fromDocument(markdown, u"note"_s), MdfmtBridge::ExportFormat::html);
    QVERIFY(bytes);
    const QString html = QString::fromUtf8(*bytes);
    QStringList found = blockTags(html);
    // The footnotes' own list (written by the library around the notes) is not the note's.
    if (markdown.contains(u"[^1]"_s))
        found = found.filter(QRegularExpression(QStringLiteral("^p")));
    QCOMPARE(found, tags);
}

void TestRightToLeftHtmlDocx::leftToRightHtmlStaysAsItWas()
{
    // Letters of every left-to-right script (and right-to-left ones only in a code block)
    // leave the HTML without any direction.
    const QString markdown = u"# Überschrift\n\nΚείμενο and Текст, 日本語.\n\n- item\n\n| a | b |\n|---|---|\n"
                             "| c | d |\n\n```\nשלום\n```\n"_s;
    const auto bytes =
        MdfmtBridge::shared().exportDocument(ExportSource::fromDocument(markdown, u"note"_s), MdfmtBridge::ExportFormat::html);
    QVERIFY(bytes);
    QVERIFY2(!bytes->contains("dir="), bytes->constData());
}

void TestRightToLeftHtmlDocx::docxMarksParagraphsRunsAndTables_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("rightToLeftParagraphs"); // one letter for each paragraph: r or l
    QTest::addColumn<int>("rightToLeftTables");

    QTest::newRow("Hebrew note") << hebrewNote().markdown << u"rrlrrrrrrrrrrrrlr"_s << 1;
    QTest::newRow("Arabic note") << arabicNote().markdown << u"rrlrrrrrrrrrrrrlr"_s << 1;
    QTest::newRow("Latin table, code in a Hebrew list")
        << u"| name | שם |\n|---|---|\n\n- פריט\n\n  ```\n  code\n  ```\n- 100\n"_s << u"lrrlr"_s << 0;
}

void TestRightToLeftHtmlDocx::docxMarksParagraphsRunsAndTables()
{
    QFETCH(QString, markdown);
    QFETCH(QString, rightToLeftParagraphs);
    QFETCH(int, rightToLeftTables);
    const auto bytes =
        MdfmtBridge::shared().exportDocument(ExportSource::fromDocument(markdown, u"note"_s), MdfmtBridge::ExportFormat::docx);
    QVERIFY(bytes);
    const DocxBody body = docxBody(*bytes);
    QString directions;
    for (const DocxParagraph& paragraph : body.paragraphs) {
        if (paragraph.text().isEmpty())
            continue; // the paragraph Word needs after a table
        directions += paragraph.bidi ? u'r' : u'l';
        // A run of right-to-left letters is marked, a run of Latin ones is not; no run
        // holds both.
        for (const auto& [text, rightToLeft] : paragraph.runs) {
            QVERIFY2(!(hasLatinLetter(text) && hasRightToLeftLetter(text)), qPrintable(text));
            if (hasRightToLeftLetter(text))
                QVERIFY2(rightToLeft, qPrintable(text));
            if (hasLatinLetter(text))
                QVERIFY2(!rightToLeft, qPrintable(text));
        }
    }
    QCOMPARE(directions, rightToLeftParagraphs);
    QCOMPARE(body.rightToLeftTables, rightToLeftTables);
}

QUILLMERE_TEST_MAIN(TestRightToLeftHtmlDocx)
} // namespace tst_righttolefthtmldocx
#include "tst_righttolefthtmldocx.moc"
