#include <QFile>
#include <QFontInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QXmlStreamReader>

#include "conversion/exportsource.h"
#include "conversion/mdfmt/hebrewface.h"
#include "conversion/mdfmt/uprightruns.h"
#include "conversion/mdfmtbridge.h"
#include "conversion/pdfexportservice.h"
#include "pdfexportroads.h"
#include "pdfglyphs.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "zipbuilder.h"

namespace tst_righttoleftexports {

// Notes in Hebrew and Arabic, with Latin words and numbers among their words, exported
// on every road the program has: each paragraph, heading, list item and table cell runs
// in the direction of its first strong letter, as the editor shows it.
namespace {

using namespace Qt::StringLiterals;

// The same note in two scripts: every line holds a Latin word no other line holds, by
// which the test finds it on the page.
struct Note {
    const char* name;
    QString markdown;
    // Each line's words in reading order, and whether the line reads right to left.
    struct Line {
        QStringList words;
        bool rightToLeft = true;
        bool againstMargin = false; // a paragraph or heading (not indented nor framed)
    };
    QList<Line> lines;
    // The anchors of the ordered lists' items with their numbers; a list that starts
    // elsewhere than at 1 is numbered as text in the PDF.
    QList<std::pair<QString, int>> orderedItems;
    QStringList bulletItems;
};

Note hebrewNote()
{
    Note note{"Hebrew",
              u"# כותרת Alpha ראשית\n\n"
              "פסקה ראשונה Bravo עם 2024 מילים\n\n"
              "English line Charlie with שלום inside\n\n"
              "1. פריט Delta ראשון\n"
              "2. פריט Echo שני\n\n"
              "- תבליט Foxtrot אחד\n"
              "- תבליט Golf שני\n\n"
              "| עמודה Hotel | שנייה India | שלישית |\n"
              "|---|---|---|\n"
              "| תא Juliet | 42 | משבצת Kilo |\n\n"
              "5. פריט Mike חמישי\n\n"
              "סוף Oscar\n\n"
              "3. third Lima item\n"
              "4. פריט November רביעי\n"_s,
              {},
              {{u"Delta"_s, 1}, {u"Echo"_s, 2}, {u"Mike"_s, 5}, {u"November"_s, 4}},
              {u"Foxtrot"_s, u"Golf"_s}};
    note.lines = {
        {{u"כותרת"_s, u"Alpha"_s, u"ראשית"_s}, true, true},
        {{u"פסקה"_s, u"ראשונה"_s, u"Bravo"_s, u"עם"_s, u"2024"_s, u"מילים"_s}, true, true},
        {{u"English"_s, u"line"_s, u"Charlie"_s, u"with"_s, u"שלום"_s, u"inside"_s}, false, true},
        {{u"פריט"_s, u"Delta"_s, u"ראשון"_s}},
        {{u"תבליט"_s, u"Foxtrot"_s, u"אחד"_s}},
        // A table's first column stands on the right.
        {{u"עמודה"_s, u"Hotel"_s, u"שנייה"_s, u"India"_s, u"שלישית"_s}},
        {{u"תא"_s, u"Juliet"_s, u"42"_s, u"משבצת"_s, u"Kilo"_s}},
        {{u"פריט"_s, u"Mike"_s, u"חמישי"_s}},
        {{u"סוף"_s, u"Oscar"_s}, true, true},
        // An item of a list numbered as text in the PDF, in another direction than its list.
        {{u"third"_s, u"Lima"_s, u"item"_s}, false},
        {{u"פריט"_s, u"November"_s, u"רביעי"_s}},
    };
    return note;
}

Note arabicNote()
{
    Note note{"Arabic",
              u"# عنوان Alpha رئيسي\n\n"
              "فقرة أولى Bravo مع 2024 كلمات\n\n"
              "English line Charlie with مرحبا inside\n\n"
              "1. عنصر Delta أول\n"
              "2. عنصر Echo ثاني\n\n"
              "- نقطة Foxtrot أولى\n"
              "- نقطة Golf ثانية\n\n"
              "| عمود Hotel | ثاني India | ثالث |\n"
              "|---|---|---|\n"
              "| خانة Juliet | 42 | مربع Kilo |\n\n"
              "5. عنصر Mike خامس\n\n"
              "نهاية Oscar\n\n"
              "3. third Lima item\n"
              "4. عنصر November رابع\n"_s,
              {},
              {{u"Delta"_s, 1}, {u"Echo"_s, 2}, {u"Mike"_s, 5}, {u"November"_s, 4}},
              {u"Foxtrot"_s, u"Golf"_s}};
    note.lines = {
        {{u"عنوان"_s, u"Alpha"_s, u"رئيسي"_s}, true, true},
        {{u"فقرة"_s, u"أولى"_s, u"Bravo"_s, u"مع"_s, u"2024"_s, u"كلمات"_s}, true, true},
        {{u"English"_s, u"line"_s, u"Charlie"_s, u"with"_s, u"مرحبا"_s, u"inside"_s}, false, true},
        {{u"عنصر"_s, u"Delta"_s, u"أول"_s}},
        {{u"نقطة"_s, u"Foxtrot"_s, u"أولى"_s}},
        {{u"عمود"_s, u"Hotel"_s, u"ثاني"_s, u"India"_s, u"ثالث"_s}},
        {{u"خانة"_s, u"Juliet"_s, u"42"_s, u"مربع"_s, u"Kilo"_s}},
        {{u"عنصر"_s, u"Mike"_s, u"خامس"_s}},
        {{u"نهاية"_s, u"Oscar"_s}, true, true},
        {{u"third"_s, u"Lima"_s, u"item"_s}, false},
        {{u"عنصر"_s, u"November"_s, u"رابع"_s}},
    };
    return note;
}

bool isRightToLeftLetter(QChar c)
{
    return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
}

bool hasLatinLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.direction() == QChar::DirL; });
}

bool hasRightToLeftLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isRightToLeftLetter);
}

// The start tags of the blocks that take a direction, in order, each as its name and
// its dir attribute ("p rtl", "li").
QStringList blockTags(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<(p|h[1-6]|ul|ol|li|table|th|td|pre)\\b([^>]*)>"));
    static const QRegularExpression dir(QStringLiteral("\\bdir=\"(\\w+)\""));
    QStringList tags;
    const QString body = html.mid(html.indexOf(u"<body>"_s));
    for (const QRegularExpressionMatch& match : tag.globalMatch(body)) {
        const QRegularExpressionMatch direction = dir.match(match.captured(2));
        tags.append(direction.hasMatch() ? match.captured(1) + u' ' + direction.captured(1) : match.captured(1));
    }
    return tags;
}

// A paragraph of a DOCX file's document part: whether it is marked right to left, and
// its runs' texts with whether each is.
struct DocxParagraph {
    bool bidi = false;
    QList<std::pair<QString, bool>> runs;
    QString text() const
    {
        QString all;
        for (const auto& run : runs)
            all += run.first;
        return all;
    }
};

struct DocxBody {
    QList<DocxParagraph> paragraphs;
    int tables = 0;
    int rightToLeftTables = 0;
};

DocxBody docxBody(const QByteArray& docx)
{
    DocxBody body;
    QXmlStreamReader xml(zipEntry(docx, "word/document.xml"));
    bool runRightToLeft = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.qualifiedName();
        if (name == u"w:p")
            body.paragraphs.append(DocxParagraph());
        else if (name == u"w:bidi")
            body.paragraphs.last().bidi = true;
        else if (name == u"w:r")
            runRightToLeft = false;
        else if (name == u"w:rtl")
            runRightToLeft = true;
        else if (name == u"w:t")
            body.paragraphs.last().runs.append({xml.readElementText(), runRightToLeft});
        else if (name == u"w:tbl")
            ++body.tables;
        else if (name == u"w:bidiVisual")
            ++body.rightToLeftTables;
    }
    if (xml.hasError())
        qWarning() << xml.errorString();
    return body;
}

// Ligatures and presentation forms (Latin, Armenian, Hebrew and Arabic): characters of
// letters in one of their shapes, or of two letters drawn as one.
bool isPresentationForm(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0xFB00 && u <= 0xFB17) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
}

// A text's characters other than white space, in code point order: the same for two
// texts that hold the same letters, whatever order a reader puts them in.
QString lettersOf(const QString& text)
{
    QString letters;
    for (const QChar c : text)
        if (!c.isSpace())
            letters += c;
    std::sort(letters.begin(), letters.end());
    return letters;
}

QStringList wordsOf(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

} // namespace

class TestRightToLeftExports : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void htmlMarksBlockDirections_data();
    void htmlMarksBlockDirections();
    void leftToRightHtmlStaysAsItWas();
    void docxMarksParagraphsRunsAndTables_data();
    void docxMarksParagraphsRunsAndTables();
    void pdfLaysOutLinesRightToLeft_data();
    void pdfLaysOutLinesRightToLeft();
    void pdfTextReadsAsTheNote_data();
    void pdfTextReadsAsTheNote();
    void uprightWhereTheItalicFaceLacksTheScript();
    void pdfWordsReadWhole_data();
    void pdfWordsReadWhole();
    void pdfJoinerHidesNoGlyph_data();
    void pdfJoinerHidesNoGlyph();
    void pdfBoldAfterAnotherExport();
    void pdfPointedHebrewInItsFace();

private:
    QTemporaryDir m_dir;
};

void TestRightToLeftExports::initTestCase()
{
    TestEnvironment::isolate();
    MdfmtBridge::setLibrarySearchPathsForTesting({});
    QVERIFY(MdfmtBridge::shared().isLibraryLoaded());
    QVERIFY(m_dir.isValid());
}

void TestRightToLeftExports::htmlMarksBlockDirections_data()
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

void TestRightToLeftExports::htmlMarksBlockDirections()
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

void TestRightToLeftExports::leftToRightHtmlStaysAsItWas()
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

void TestRightToLeftExports::docxMarksParagraphsRunsAndTables_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("rightToLeftParagraphs"); // one letter for each paragraph: r or l
    QTest::addColumn<int>("rightToLeftTables");

    QTest::newRow("Hebrew note") << hebrewNote().markdown << u"rrlrrrrrrrrrrrrlr"_s << 1;
    QTest::newRow("Arabic note") << arabicNote().markdown << u"rrlrrrrrrrrrrrrlr"_s << 1;
    QTest::newRow("Latin table, code in a Hebrew list")
        << u"| name | שם |\n|---|---|\n\n- פריט\n\n  ```\n  code\n  ```\n- 100\n"_s << u"lrrlr"_s << 0;
}

void TestRightToLeftExports::docxMarksParagraphsRunsAndTables()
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

void TestRightToLeftExports::pdfLaysOutLinesRightToLeft_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<int>("note");
    for (const auto& [road, roadName] : {std::pair{Road::libraryPDF, "PDF of the export panel"},
                                         std::pair{Road::printablePDF, "printable PDF"}})
        for (int note = 0; note < 2; ++note)
            QTest::addRow("%s: %s", roadName, note == 0 ? "Hebrew" : "Arabic") << road << note;
}

void TestRightToLeftExports::pdfLaysOutLinesRightToLeft()
{
    QFETCH(Road, road);
    QFETCH(int, note);
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdftotext, pdftoppm) are not installed");
    const Note exported = note == 0 ? hebrewNote() : arabicNote();
    const QString pdf = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u".pdf"_s);
    QVERIFY(writePdf(road, exported.markdown, pdf));

    const QList<PdfGlyphs::Row> rows = PdfGlyphs::rows(pdf);
    const QList<double> widths = PdfGlyphs::pageWidths(pdf);
    QCOMPARE(widths.size(), 1);
    // Both roads print with margins of 16 mm at the sides.
    const double margin = 16 * 72 / 25.4;
    const double leftEdge = margin;
    const double rightEdge = widths.first() - margin;

    for (const Note::Line& line : exported.lines) {
        const QString anchor = *std::find_if(line.words.begin(), line.words.end(),
                                             [](const QString& word) { return !hasRightToLeftLetter(word); });
        const PdfGlyphs::Row* row = PdfGlyphs::rowWith(rows, anchor);
        QVERIFY2(row, qPrintable(anchor));
        // The words stand in reading order: from the right in a right-to-left line.
        double previous = line.rightToLeft ? 1e9 : -1;
        for (const QString& word : line.words) {
            const double x = row->centreOf(word, hasRightToLeftLetter(word));
            QVERIFY2(x >= 0, qPrintable(word + u" in "_s + row->visual));
            QVERIFY2(line.rightToLeft ? x < previous : x > previous,
                     qPrintable(word + u" out of order in "_s + row->visual));
            previous = x;
        }
        // Paragraphs and headings stand against their side's margin.
        if (line.againstMargin) {
            if (line.rightToLeft)
                QVERIFY2(std::abs(row->right() - rightEdge) < 3, qPrintable(QString::number(row->right())));
            else
                QVERIFY2(std::abs(row->left() - leftEdge) < 3, qPrintable(QString::number(row->left())));
        }
    }

    // An ordered list's numbers stand right of their items' text (Qt's list draws "1.",
    // a number written as text reads "5." from the right, its point on the left).
    for (const auto& [anchor, value] : exported.orderedItems) {
        const PdfGlyphs::Row* row = PdfGlyphs::rowWith(rows, anchor);
        QVERIFY(row);
        const QString digits = QString::number(value);
        QVERIFY2(row->visual.endsWith(digits + u'.') || row->visual.endsWith(u'.' + digits), qPrintable(row->visual));
        QVERIFY2(row->centreOf(digits, false) > row->centreOf(anchor, false), qPrintable(row->visual));
    }

    // A bullet is drawn, not written: it is found as ink right of the item's text, and
    // none left of it.
    const QImage page = PdfGlyphs::page(pdf, 1);
    QVERIFY(!page.isNull());
    const auto inkBetween = [&](double left, double right, double top, double bottom) {
        for (int y = int(top); y <= int(bottom); ++y)
            for (int x = std::max(0, int(left)); x <= std::min(page.width() - 1, int(right)); ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    for (const QString& item : exported.bulletItems) {
        const PdfGlyphs::Row* row = PdfGlyphs::rowWith(rows, item);
        QVERIFY(row);
        QVERIFY2(inkBetween(row->right() + 2, row->right() + 24, row->top(), row->bottom()), qPrintable(item));
        QVERIFY2(!inkBetween(row->left() - 24, row->left() - 2, row->top(), row->bottom()), qPrintable(item));
    }
}

void TestRightToLeftExports::pdfTextReadsAsTheNote_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("rightToLeft");
    // Whether pdftotext keeps the words together: marks placed above and below their
    // letters stand off their line for it, and it splits words there.
    QTest::addColumn<bool>("wholeWords");
    // The note as written, where it is not its text (emphasis, headings).
    QTest::addColumn<QString>("markdown");

    // Each note is one line; a Latin word or number among right-to-left words stands
    // alone, so that reading the line's glyphs from the right gives its words in order.
    const struct {
        const char* name;
        QString note;
        bool rightToLeft;
        bool wholeWords;
        QString markdown;
    } notes[] = {
        {"Arabic", u"مرحبا بالعالم هذه ملحوظة قصيرة عن الكتابة العربية"_s, true, true},
        {"Persian", u"پنجره گربه ژاله چای کتاب یک کوه"_s, true, true},
        {"Urdu letters", u"ٹوپی ڈال بڑا"_s, true, true},
        // One glyph for two letters: lam with alef, alef with hamza above and below, and
        // alef with madda.
        {"lam-alef ligatures", u"السلام لا كلام الأول لإيمان لآلئ"_s, true, true},
        {"tashkeel", u"مُحَمَّدٌ كَتَبَ الدَّرْسَ"_s, true, false},
        {"Arabic with Latin and digits", u"العدد 2024 في Quillmere و ١٢٣ نسخة"_s, true, true},
        // Text pasted from an older program may hold the shapes as characters of their
        // own; it reads back as it was written.
        {"presentation forms written in the note", u"ﻻ ﻋﺮﺑﻲ"_s, true, true},
        {"Hebrew", u"שלום Alpha עולם 42 סוף"_s, true, true},
        {"Latin", u"Plain words read back as written"_s, false, true},
        // Fonts draw "fi", "fl", "ff", "ffi" and "ffl" as one glyph each.
        {"Latin ligatures", u"first office flow affluent baffle fjord"_s, false, true},
        {"Chinese and Japanese", u"中文文本 日本語のテキスト"_s, false, true},
        // An oblique face may lack the Arabic letters its upright face has.
        {"italic Arabic", u"مرحبا بالعالم هذه ملحوظة"_s, true, true, u"*مرحبا بالعالم* هذه _ملحوظة_"_s},
        {"bold italic Persian", u"پنجره گربه ژاله"_s, true, true, u"***پنجره گربه*** ژاله"_s},
        // Fonts of these scripts often have no bold face: one is made for them, and the
        // text is there once.
        {"bold Chinese, Japanese and Korean", u"粗体文字 普通 太字のテキスト 굵은 글씨"_s, false, true,
         u"**粗体文字** 普通 **太字のテキスト** **굵은 글씨**"_s},
        {"Chinese heading", u"标题文字"_s, false, true, u"## 标题文字"_s},
        // Large letters drawn one by one from the right: pdftotext reads them as one word.
        {"Hebrew heading of one word", u"סיכום"_s, true, true, u"## סיכום"_s},
        {"Arabic heading of one word", u"ملخص"_s, true, true, u"# ملخص"_s},
        // The wave dash is in no face but a Japanese one; the words drawn in that face read
        // as their ideographs (it draws 日 and the radical ⽇ with one glyph).
        {"Japanese with a wave dash", u"日程 3月12日〜3月15日"_s, false, true},
        {"Thai", u"ภาษาไทย สวัสดีครับ"_s, false, false},
        {"bold and italic Thai", u"ภาษาไทย สวัสดีครับ"_s, false, false, u"**ภาษาไทย** *สวัสดีครับ*"_s},
        {"Bengali", u"বাংলা ভাষা"_s, false, false},
        // A zero-width non-joiner keeps letters of one word apart; readers find it where
        // the note has it.
        {"Persian with non-joiners", u"می\u200Cخواهم نامه\u200Cها را بنویسم"_s, true, true},
        {"Latin with a non-joiner", u"Auf\u200Clage und Schiff\u200Cfahrt"_s, false, true},
    };
    for (const auto& [road, roadName] :
         {std::pair{Road::libraryPDF, "PDF of the export panel"}, std::pair{Road::printablePDF, "printable PDF"}})
        for (const auto& note : notes)
            QTest::addRow("%s: %s", roadName, note.name) << road << note.note << note.rightToLeft << note.wholeWords
                                                         << (note.markdown.isEmpty() ? note.note : note.markdown);
}

void TestRightToLeftExports::pdfTextReadsAsTheNote()
{
    QFETCH(Road, road);
    QFETCH(QString, note);
    QFETCH(bool, rightToLeft);
    QFETCH(bool, wholeWords);
    QFETCH(QString, markdown);
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdftotext, pdftohtml, pdftoppm) are not installed");
    const QString pdf = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u".pdf"_s);
    QVERIFY(writePdf(road, markdown, pdf));

    // Every glyph drawn holds its letters once: none drawn as a box (which has none),
    // none drawn twice as text (a reader that takes every glyph drawn finds each letter
    // once).
    const QString shown = PdfGlyphs::shownText(pdf);
    QCOMPARE(lettersOf(shown), lettersOf(note));

    // What pdftotext reads holds the note's letters, none in a shape of its own that the
    // note did not write so, none lost and none added.
    const QString text = PdfGlyphs::text(pdf);
    for (const QChar c : text)
        QVERIFY2(!isPresentationForm(c) || note.contains(c),
                 qPrintable(u"U+%1 in "_s.arg(int(c.unicode()), 4, 16, QChar(u'0')) + text));
    QCOMPARE(lettersOf(text), lettersOf(note));
    if (!wholeWords)
        return;

    // Its words are the note's, a lam-alef's letters in the order written too.
    const QStringList read = wordsOf(text);
    for (const QString& word : wordsOf(note))
        QVERIFY2(read.contains(word), qPrintable(word + u" not in "_s + text));

    // The glyphs of the line, read in its direction, give the note's words in order.
    const QList<PdfGlyphs::Row> rows = PdfGlyphs::rows(pdf);
    QCOMPARE(rows.size(), 1);
    if (rightToLeft)
        QCOMPARE(wordsOf(rows.first().rightToLeft), wordsOf(note));
    else
        QCOMPARE(read, wordsOf(note));
}

void TestRightToLeftExports::uprightWhereTheItalicFaceLacksTheScript()
{
    // DejaVu Sans has Arabic letters upright, its oblique face has none. Without other
    // fonts to fall back on, italic Arabic would be boxes; it is drawn upright, and the
    // Latin and Hebrew words around it (which the oblique face has) stay italic.
    QFont font(u"DejaVu Sans"_s);
    font.setStyleStrategy(QFont::NoFontMerging);
    if (QFontInfo(font).family() != u"DejaVu Sans"_s)
        QSKIP("DejaVu Sans (fonts-dejavu-core) is not installed");
    QTextDocument document;
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    const QString text = u"Latin مرحبا بالعالم שלום Latin"_s;
    cursor.insertText(text, italic);
    cursor.insertText(u" بالعالم"_s, QTextCharFormat()); // upright already
    cursor.insertBlock();
    QTextCharFormat boldItalic = italic;
    boldItalic.setFontWeight(QFont::Bold);
    cursor.insertText(u"پنجره word"_s, boldItalic);
    const int changed = mdfmt::UprightRuns::apply(document);

    const auto formatAt = [&](int position) {
        const QTextBlock block = document.findBlock(position);
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().contains(position))
                return it.fragment().charFormat();
        return QTextCharFormat();
    };
    const QString all = document.toPlainText();
    for (int position = 0; position < all.size(); ++position) {
        const QChar c = all[position];
        if (!c.isLetter())
            continue;
        const QTextCharFormat format = formatAt(position);
        const bool arabic = c.script() == QChar::Script_Arabic;
        const bool written = position < text.size() || position > all.indexOf(u'\n');
        QVERIFY2(format.fontItalic() == (written && !arabic), qPrintable(QString::number(position)));
    }
    QCOMPARE(changed, 2);
    // The bold face stays bold: only the slant is given up.
    QCOMPARE(formatAt(all.indexOf(u"پنجره"_s)).fontWeight(), int(QFont::Bold));
}

void TestRightToLeftExports::pdfWordsReadWhole_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("words");
    // Whether MuPDF, which takes glyphs in the order drawn with the text their fonts' maps
    // give, reads the words too (poppler reads them from where the glyphs stand and from
    // marked ActualText).
    QTest::addColumn<bool>("mupdf");

    // Tone marks and vowels above and below stand aside of a tall consonant in glyphs of
    // their own, which the font's map does not reach.
    QTest::newRow("Thai tone marks") << u"เมื่อเปิด ตั้งค่า ปัญหา ที่นี่ น้ำ\n"_s
                                     << QStringList{u"เมื่อเปิด"_s, u"ตั้งค่า"_s, u"ปัญหา"_s, u"ที่นี่"_s, u"น้ำ"_s} << true;
    QTest::newRow("bold Thai") << u"**เมื่อเปิด** ตั้งค่า\n"_s << QStringList{u"เมื่อเปิด"_s, u"ตั้งค่า"_s} << true;
    // Vowel signs drawn before their consonant, a conjunct drawn as one glyph.
    QTest::newRow("Bengali") << u"কে বলে পরীক্ষা ক্ষমা রিপোজিটোরি\n"_s
                             << QStringList{u"কে"_s, u"বলে"_s, u"পরীক্ষা"_s, u"ক্ষমা"_s, u"রিপোজিটোরি"_s} << true;
    QTest::newRow("Hindi") << u"यह की में हिन्दी के लिए है\n"_s
                           << QStringList{u"की"_s, u"में"_s, u"हिन्दी"_s, u"लिए"_s, u"है"_s} << true;
    // A mark drawn under or over its letter has no advance and stands back over it; the
    // letter after it is still of the same word.
    QTest::newRow("marks under and over their letter")
        << u"আপনার ডকুমেন্টেশন পরিবর্তিত হলে। सब कुछ देता है, कृपया अधिकृत। ល្អឥតខ្ចោះ\n"_s
        << QStringList{u"ডকুমেন্টেশন"_s, u"পরিবর্তিত"_s, u"कुछ"_s, u"कृपया"_s, u"अधिकृत।"_s, u"ល្អឥតខ្ចោះ"_s} << true;
    // Khmer's subscript consonants and vowels drawn in two parts around their consonant.
    QTest::newRow("Khmer") << u"ភាសាខ្មែរ សូមអរគុណ\n"_s << QStringList{u"ភាសាខ្មែរ"_s, u"សូមអរគុណ"_s} << true;
    // Vowels drawn in three glyphs for two characters (ើ and ៀ as a part before their
    // consonant and one above or after it), and marks under a narrow រ that reach past it.
    QTest::newRow("Khmer vowels in three glyphs") << u"ដើម្បី ម្តងទៀត រៀន ជ្រើសរើស ហើយ\n"_s
                                                  << QStringList{u"ដើម្បី"_s, u"ម្តងទៀត"_s, u"រៀន"_s, u"ជ្រើសរើស"_s, u"ហើយ"_s}
                                                  << true;
    QTest::newRow("Khmer marks past a narrow letter") << u"ចូលរួម ចែករំលែក **ការរំខាន** រួចហើយ\n"_s
                                                      << QStringList{u"ចូលរួម"_s, u"ចែករំលែក"_s, u"ការរំខាន"_s, u"រួចហើយ"_s}
                                                      << true;
    // A vowel drawn as one part before its consonant and one after (ោ as េ and ា) stands
    // for a character neither part is; MuPDF reads the glyphs in the order drawn.
    QTest::newRow("Khmer vowels in two parts") << u"ដោយ គោល ចោរ ពោធិ៍\n"_s
                                               << QStringList{u"ដោយ"_s, u"គោល"_s, u"ចោរ"_s, u"ពោធិ៍"_s} << true;
    // The space before an italic run ends the run before it, drawn from its first letter.
    QTest::newRow("Arabic italic after a space") << u"مرحبا *استمرار* نهاية\n"_s
                                                 << QStringList{u"مرحبا"_s, u"استمرار"_s, u"نهاية"_s} << true;
    QTest::newRow("Arabic after a Latin word") << u"يقوم Localizeflow بترجمة\n"_s
                                               << QStringList{u"يقوم"_s, u"Localizeflow"_s, u"بترجمة"_s} << true;
    // A run with a mark on a letter, beside a Latin word on either side.
    QTest::newRow("Arabic with marks beside a Latin word")
        << u"يُظهر لك هذا الدليل كيفية تثبيت تطبيق GitHub وتشغيل الترجمة الأولى\n"_s
        << QStringList{u"يُظهر"_s, u"تطبيق"_s, u"GitHub"_s, u"وتشغيل"_s, u"الأولى"_s} << true;
    // Tanween drawn left of its letter's start: poppler once read a space between them.
    QTest::newRow("tanween") << u"يترجم تلقائيًا حاليًا مثلاً بعداً لطفاً\n"_s
                             << QStringList{u"تلقائيًا"_s, u"حاليًا"_s, u"مثلاً"_s, u"بعداً"_s, u"لطفاً"_s} << true;
    // One glyph for lam and alef with hamza or madda, a mark over it and the letter after.
    QTest::newRow("lam-alef with hamza and marks")
        << u"الأولى لإضافة الآن لأُطُر الأسفل تلاش\n"_s
        << QStringList{u"الأولى"_s, u"لإضافة"_s, u"الآن"_s, u"لأُطُر"_s, u"الأسفل"_s, u"تلاش"_s} << true;
    // The number starts the line at its right and is drawn last; the word before it in the
    // order drawn is the last of its run.
    QTest::newRow("numbered right-to-left lines")
        << u"۱. به **localizeflow.com** مراجعه کنید.\n\n۲. گزینه **Start with free trial** را انتخاب کنید.\n\n"
           u"۶. مخازنی که می\u200Cخواهید Localizeflow به آنها دسترسی داشته باشد\n"_s
        << QStringList{u"به"_s, u"گزینه"_s, u"می\u200Cخواهید"_s, u"مراجعه"_s} << true;
    // Lines broken by hand, each with no space after its number nor after its last word.
    QTest::newRow("numbered lines broken by hand")
        << u"۱. مارس چهارشنبه  \n۲. مه یکشنبه  \n۳. ایران اکتبر\n"_s
        << QStringList{u"چهارشنبه"_s, u"یکشنبه"_s, u"اکتبر"_s, u"مارس"_s} << true;
    // Bold words alone: their face draws no space, nor lam-alef's alef apart.
    QTest::newRow("bold words whose face has no space")
        << u"1. ہاں **دسمبر**\n2. يوم **الثلاثاء**\n"_s
        << QStringList{u"ہاں"_s, u"دسمبر"_s, u"يوم"_s, u"الثلاثاء"_s} << true;
    // A bold run, then a sign and plain text: the plain run is drawn before the bold one.
    QTest::newRow("bold run before plain text")
        << u"**سلب مسئولیت**: این سند با سرویس ترجمه هوش مصنوعی [Co-op Translator](https://example.com) ترجمه شده است.\n"_s
        << QStringList{u"سلب"_s, u"مصنوعی"_s, u"سند"_s, u"ترجمه"_s} << true;
    QTest::newRow("bold in a quote that starts with Latin")
        << u"> [!TIP]\n> لإضافة المزيد من المستودعات بعداً اختر حسابك ثم اختر **+ إضافة المزيد من المستودعات**.\n"_s
        << QStringList{u"لإضافة"_s, u"من"_s, u"إضافة"_s, u"بعداً"_s} << true;
    // Points and vowel marks stand over and under their letters, higher, lower and right
    // of them; each reads in its word, after its letter, in both readers.
    QTest::newRow("pointed Hebrew")
        << u"שָׁלוֹם עוֹלָם, בְּרֵאשִׁית בָּרָא אֱלֹהִים אֵת הַשָּׁמַיִם וְאֵת הָאָרֶץ וְחֹשֶׁךְ עַל\n"_s
        << QStringList{u"שָׁלוֹם"_s, u"בְּרֵאשִׁית"_s, u"בָּרָא"_s, u"אֱלֹהִים"_s, u"אֵת"_s, u"הַשָּׁמַיִם"_s, u"וְאֵת"_s, u"הָאָרֶץ"_s,
                       u"וְחֹשֶׁךְ"_s}
        << true;
    QTest::newRow("bold pointed Hebrew")
        << u"**שָׁלוֹם עוֹלָם** בְּרֵאשִׁית **בָּרָא אֱלֹהִים**\n"_s
        << QStringList{u"שָׁלוֹם"_s, u"עוֹלָם"_s, u"בְּרֵאשִׁית"_s, u"בָּרָא"_s, u"אֱלֹהִים"_s} << true;
    QTest::newRow("Arabic harakat")
        << u"يمكن أيضًا تطبيق الترجمة. كَيْفَ تُثَبِّتُ التَّطْبِيقَ لاحقًا\n"_s
        << QStringList{u"يمكن"_s, u"أيضًا"_s, u"تطبيق"_s, u"كَيْفَ"_s, u"تُثَبِّتُ"_s, u"التَّطْبِيقَ"_s, u"لاحقًا"_s} << true;
    // A paired sign in a right-to-left line is drawn as its mirror image; it reads as
    // the sign written, alone beside a number too.
    QTest::newRow("brackets in right-to-left text")
        << u"טקסט (ספר) סוף [א] {ב}\n\nما (می\u200Cخواهم) نامه\u200Cها را\n"_s
        << QStringList{u"טקסט"_s, u"(ספר)"_s, u"סוף"_s, u"[א]"_s, u"{ב}"_s, u"(می\u200Cخواهم)"_s, u"نامه\u200Cها"_s}
        << true;
    // A word drawn in two runs, its first letters in one face or colour and its last in
    // another, reads whole.
    QTest::newRow("a bold part of a right-to-left word")
        << u"הצטרפו ל**שרת** שלנו\n"_s << QStringList{u"הצטרפו"_s, u"לשרת"_s, u"שלנו"_s} << true;
    QTest::newRow("a linked part of a right-to-left word")
        << u"נמצא ב[מדריך](https://example.com) המלא\n\nو**مع**لومات أخرى\n"_s
        << QStringList{u"נמצא"_s, u"במדריך"_s, u"המלא"_s, u"ومعلومات"_s, u"أخرى"_s} << true;
    // Thai's sara am is drawn as a nikhahit and an aa; it reads as itself.
    QTest::newRow("Thai sara am") << u"คำถาม ทำงาน **น้ำ** จำนวน\n"_s
                                  << QStringList{u"คำถาม"_s, u"ทำงาน"_s, u"น้ำ"_s, u"จำนวน"_s} << true;
    // A right-to-left word inside left-to-right text reads in its own order.
    QTest::newRow("Persian word in a German table cell")
        << u"| Sprache | Name |\n|---|---|\n| Persisch | Die Sprache heißt فارسی |\n| Deutsch | فارسی |\n"_s
        << QStringList{u"Persisch"_s, u"heißt"_s, u"فارسی"_s, u"Deutsch"_s} << true;
    QTest::newRow("Persian word at the end of a footnote")
        << u"Ein Satz mit Fußnote.[^1]\n\n[^1]: Auf Persisch heißt die Sprache فارسی\n"_s
        << QStringList{u"Persisch"_s, u"Sprache"_s, u"فارسی"_s} << true;
    // A footnote's name marks its first letter, which Qt drew apart from the rest of
    // the word.
    QTest::newRow("Persian word opening a footnote")
        << u"Ein Satz.[^1]\n\n[^1]: فارسی\n"_s << QStringList{u"فارسی"_s} << true;
    // Runs of opposite direction on one line, with a space or a cell's gap between them.
    QTest::newRow("mixed-direction lines")
        << u"Install the app העדיפו now\n\nSay hello שלום to all\n\nרוב המשתמשים של app העדיפו אותה\n"_s
        << QStringList{u"app"_s, u"העדיפו"_s, u"hello"_s, u"שלום"_s, u"now"_s, u"אותה"_s} << true;
    QTest::newRow("cells of opposite direction")
        << u"| Deutsch | فارسی |\n|---|---|\n| app | העדיפו |\n"_s
        << QStringList{u"Deutsch"_s, u"فارسی"_s, u"app"_s, u"העדיפו"_s} << true;
    // A paragraph of Japanese is one long word, given zero-width spaces past its 128th
    // character; three full lines of あ, then a line with such a space after 推.
    QTest::newRow("Japanese past a long word's length")
        << QString(QString(132, QChar(0x3042)) + u"専門の人間による翻訳を推奨します。\n"_s)
        << QStringList{u"専門の人間による翻訳を推奨します。"_s} << true;
}

void TestRightToLeftExports::pdfWordsReadWhole()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, words);
    QFETCH(bool, mupdf);
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdftotext) are not installed");
    const QString pdf = m_dir.filePath(u"words-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u".pdf"_s);
    QVERIFY(writePdf(Road::libraryPDF, markdown, pdf));
    const auto check = [&](const QString& reader, const QString& text) {
        const QStringList read = wordsOf(text.normalized(QString::NormalizationForm_KC));
        for (const QString& word : words)
            QVERIFY2(read.contains(word.normalized(QString::NormalizationForm_KC)),
                     qPrintable(reader + u": "_s + word + u" not in "_s + text));
        // Compatibility characters stay as written (sara am is not a nikhahit and an aa).
        const QStringList asRead = wordsOf(text.normalized(QString::NormalizationForm_C));
        for (const QString& word : words)
            if (word.contains(QChar(0x0E33)))
                QVERIFY2(asRead.contains(word), qPrintable(reader + u": "_s + word + u" not as written in "_s + text));
    };
    check(u"pdftotext"_s, PdfGlyphs::text(pdf));
    if (QTest::currentTestFailed())
        return;
    if (const std::optional<QString> text = PdfGlyphs::mupdfText(pdf); text && mupdf)
        check(u"mutool"_s, *text);
    // The PDF has the note's pages only.
    QCOMPARE(PdfGlyphs::pageWidths(pdf).size(), 1);
}

void TestRightToLeftExports::pdfJoinerHidesNoGlyph_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("word");
    QTest::newRow("Bengali non-joiner, a later paragraph") << u"ক\u200Cখ একটি\n\nহিন্দি ভাষা\n"_s << u"হিন্দি"_s;
    QTest::newRow("Devanagari non-joiner in bold") << u"**क\u200Cख बोल्ड**\n"_s << u"बोल्ड"_s;
}

void TestRightToLeftExports::pdfJoinerHidesNoGlyph()
{
    // A joiner gets a code of its own in its font; a code some glyph of the font already
    // has would draw that glyph as the joiner, blank, wherever it stands.
    QFETCH(QString, markdown);
    QFETCH(QString, word);
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdftotext, pdftoppm) are not installed");
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
    const QString withJoiner = m_dir.filePath(u"joiner-"_s + tag + u".pdf"_s);
    const QString without = m_dir.filePath(u"nojoiner-"_s + tag + u".pdf"_s);
    QVERIFY(writePdf(Road::libraryPDF, markdown, withJoiner));
    QVERIFY(writePdf(Road::libraryPDF, QString(markdown).remove(QChar(0x200C)), without));
    // The joiner has no width: the page looks the same without it.
    const QImage page = PdfGlyphs::page(withJoiner, 1);
    QVERIFY(!page.isNull());
    QCOMPARE(page, PdfGlyphs::page(without, 1));
    const QString text = PdfGlyphs::text(withJoiner);
    QVERIFY2(wordsOf(text).contains(word), qPrintable(text));
    QVERIFY2(text.contains(QChar(0x200C)), qPrintable(text));
}

void TestRightToLeftExports::pdfBoldAfterAnotherExport()
{
    // Each export picks the faces of its scripts afresh: a bold run stays bold whatever an
    // earlier export in the same process laid out.
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdffonts) are not installed");
    const QString latin = m_dir.filePath(u"bold-latin.pdf"_s);
    const QString thai = m_dir.filePath(u"bold-thai.pdf"_s);
    const QString bengali = m_dir.filePath(u"bold-bengali.pdf"_s);
    QVERIFY(writePdf(Road::libraryPDF, u"**Bold** words\n"_s, latin));
    QVERIFY(writePdf(Road::libraryPDF, u"**ภาษาไทย** สวัสดีครับ\n"_s, thai));
    QVERIFY(writePdf(Road::libraryPDF, u"**বাংলা ভাষা** সাধারণ\n"_s, bengali));
    const QStringList thaiFonts = PdfGlyphs::fontNames(thai);
    const QStringList bengaliFonts = PdfGlyphs::fontNames(bengali);
    QVERIFY2(thaiFonts.filter(u"Thai"_s).filter(u"Bold"_s).size() == 1, qPrintable(thaiFonts.join(u' ')));
    QVERIFY2(bengaliFonts.filter(u"Bengali"_s).filter(u"Bold"_s).size() == 1, qPrintable(bengaliFonts.join(u' ')));
    QVERIFY2(bengaliFonts.filter(u"Bengali"_s).filter(u"Regular"_s).size() == 1, qPrintable(bengaliFonts.join(u' ')));
}

void TestRightToLeftExports::pdfPointedHebrewInItsFace()
{
    // Pointed Hebrew, bold too, is drawn in the face whose points stand on their letters;
    // Hebrew without points keeps the face it had.
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdffonts) are not installed");
    if (mdfmt::HebrewFace::family().isEmpty())
        QSKIP("the Culmus fonts (Simple CLM) are not installed");
    const QString pointed = m_dir.filePath(u"hebrew-pointed.pdf"_s);
    const QString plain = m_dir.filePath(u"hebrew-plain.pdf"_s);
    QVERIFY(writePdf(Road::libraryPDF, u"**שָׁלוֹם** עוֹלָם\n\nשלום עולם Latin\n"_s, pointed));
    QVERIFY(writePdf(Road::libraryPDF, u"**שלום** עולם Latin\n"_s, plain));
    const QStringList pointedFonts = PdfGlyphs::fontNames(pointed);
    QVERIFY2(pointedFonts.filter(u"SimpleCLM-Bold"_s).size() == 1, qPrintable(pointedFonts.join(u' ')));
    QVERIFY2(pointedFonts.filter(u"SimpleCLM-Medium"_s).size() == 1, qPrintable(pointedFonts.join(u' ')));
    QVERIFY2(pointedFonts.filter(u"DejaVu"_s).size() >= 1, qPrintable(pointedFonts.join(u' ')));
    const QStringList plainFonts = PdfGlyphs::fontNames(plain);
    QVERIFY2(plainFonts.filter(u"SimpleCLM"_s).isEmpty(), qPrintable(plainFonts.join(u' ')));
}

QUILLMERE_TEST_MAIN(TestRightToLeftExports)
} // namespace tst_righttoleftexports
#include "tst_righttoleftexports.moc"
