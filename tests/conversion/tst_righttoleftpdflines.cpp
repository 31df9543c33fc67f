#include "testregistry.h"
#include "righttoleftexportsfixture.h"

namespace tst_righttoleftpdflines {

using namespace righttoleftexportsfixture;

// Right-to-left notes exported as PDF: lines laid out from the right, the text a reader
// takes back, and upright letters where the italic face lacks the script.
class TestRightToLeftPdfLines : public RightToLeftExportsTest {
    Q_OBJECT
private slots:
    void initTestCase() { RightToLeftExportsTest::initTestCase(); }

    void pdfLaysOutLinesRightToLeft_data();
    void pdfLaysOutLinesRightToLeft();
    void pdfTextReadsAsTheNote_data();
    void pdfTextReadsAsTheNote();
    void uprightWhereTheItalicFaceLacksTheScript();
};

void TestRightToLeftPdfLines::pdfLaysOutLinesRightToLeft_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<int>("note");
    for (const auto& [road, roadName] : {std::pair{Road::libraryPDF, "PDF of the export panel"},
                                         std::pair{Road::printablePDF, "printable PDF"}})
        for (int note = 0; note < 2; ++note)
            QTest::addRow("%s: %s", roadName, note == 0 ? "Hebrew" : "Arabic") << road << note;
}

void TestRightToLeftPdfLines::pdfLaysOutLinesRightToLeft()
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

void TestRightToLeftPdfLines::pdfTextReadsAsTheNote_data()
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

void TestRightToLeftPdfLines::pdfTextReadsAsTheNote()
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

void TestRightToLeftPdfLines::uprightWhereTheItalicFaceLacksTheScript()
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

QUILLMERE_TEST_MAIN(TestRightToLeftPdfLines)
} // namespace tst_righttoleftpdflines
#include "tst_righttoleftpdflines.moc"
