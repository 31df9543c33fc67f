#include "testregistry.h"
#include "righttoleftexportsfixture.h"

namespace tst_righttoleftpdfwords {

using namespace righttoleftexportsfixture;

// Words of right-to-left scripts in a PDF: read whole, joiners without glyphs, bold
// after another export, and pointed Hebrew in its face.
class TestRightToLeftPdfWords : public RightToLeftExportsTest {
    Q_OBJECT
private slots:
    void initTestCase() { RightToLeftExportsTest::initTestCase(); }

    void pdfWordsReadWhole_data();
    void pdfWordsReadWhole();
    void pdfWordsEachReaderTakes_data();
    void pdfWordsEachReaderTakes();
    void pdfJoinerHidesNoGlyph_data();
    void pdfJoinerHidesNoGlyph();
    void pdfBoldAfterAnotherExport();
    void pdfPointedHebrewInItsFace();
    void pdfNumberInRightToLeftWord();
};

void TestRightToLeftPdfWords::pdfWordsReadWhole_data()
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
    // A list's number stands right of its item's line and is drawn before it: MuPDF goes
    // back to the line's first run, whatever it starts with, with no space of its own.
    QTest::newRow("numbers before right-to-left items")
        << u"1. حمّل الحزمة من صفحة الإصدارات.\n2. أعد تشغيل الجلسة في القائمة.\n"
           u"3. חלוקת משימות לספרינט הבא (ספרינט 12)\n"_s
        << QStringList{u"2."_s, u"أعد"_s, u"3."_s, u"חלוקת"_s} << true;
    // An emoji past the first 65,536 characters is no letter of either direction: drawn
    // after a line's last letters, it stands apart from them.
    QTest::newRow("an emoji after a right-to-left line's last word")
        << u"שורה עם 🧪 ואחריה מילה\n\nعبر مستودع المجتمع 🧪 تجريبية\n"_s
        << QStringList{u"🧪"_s, u"מילה"_s, u"المجتمع"_s} << true;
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
    // The same in a line that also holds Latin, a number, an emoji and Thai, whose runs
    // are shaped with the Thai word's.
    QTest::newRow("brackets beside Latin, digits, emoji and Thai")
        << u"טקסט (ספר) סוף [א] {ב} עם Latin ו־12 ו🧪 וคำ\n"_s
        << QStringList{u"טקסט"_s, u"(ספר)"_s, u"סוף"_s, u"[א]"_s, u"{ב}"_s, u"Latin"_s} << true;
    // A joiner that ends a run, before a bold part of the word: Qt draws it as the space
    // glyph, which read as a tab, dropped by poppler and a space in MuPDF.
    QTest::newRow("a joiner before a bold part of a word")
        << u"ما نامه\u200C**ها** را و کتاب\u200C**های** دیگر\n"_s
        << QStringList{u"نامه\u200Cها"_s, u"کتاب\u200Cهای"_s, u"دیگر"_s} << true;
    // A non-joiner that starts a run, after a bold, italic or linked part of the word: Qt
    // draws it as the space glyph with no width, at the run's right end, where the part
    // ends. It reads as the non-joiner, not as a space, and the word reads whole; a space
    // after such a part stays a space.
    QTest::newRow("a non-joiner after a bold part of a word")
        << u"**می**\u200Cخواهم\n"_s << QStringList{u"می\u200Cخواهم"_s} << true;
    QTest::newRow("a non-joiner after a bold part of a word in a sentence")
        << u"من **می**\u200Cخواهم بروم و **می** روم\n"_s
        << QStringList{u"من"_s, u"می\u200Cخواهم"_s, u"بروم"_s, u"می"_s, u"روم"_s} << true;
    QTest::newRow("a non-joiner after an italic part of a word")
        << u"من *می*\u200Cخواهم بروم\n"_s << QStringList{u"من"_s, u"می\u200Cخواهم"_s, u"بروم"_s} << true;
    QTest::newRow("a non-joiner after a linked part of a word")
        << u"من [می](https://example.com)\u200Cخواهم بروم\n"_s
        << QStringList{u"من"_s, u"می\u200Cخواهم"_s, u"بروم"_s} << true;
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

void TestRightToLeftPdfWords::pdfWordsReadWhole()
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

void TestRightToLeftPdfWords::pdfWordsEachReaderTakes_data()
{
    // The words each reader takes whole from a right-to-left line: poppler, which reads
    // the line from the right and each part of it without right-to-left letters in the
    // order it stands, and MuPDF, which takes the glyphs in the order drawn.
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("poppler");
    QTest::addColumn<QStringList>("mupdf");

    // The signs at the start of a Latin word that the bidi algorithm sets on its other
    // side (a path, a file name) read where they are written in poppler. MuPDF reads the
    // word's glyphs as they stand, "config/quillmere./~": the words beside it stay whole.
    QTest::newRow("signs before Latin words")
        << u"בתיקייה `~/.config/quillmere` ואפשר\n\nواستخدم ملف `.gitignore` لاستبعاد\n\nالملف `~/.bashrc` هو\n"_s
        << QStringList{u"~/.config/quillmere"_s, u".gitignore"_s, u"~/.bashrc"_s, u"בתיקייה"_s, u"لاستبعاد"_s}
        << QStringList{u"בתיקייה"_s, u"ואפשר"_s, u"واستخدم"_s, u"لاستبعاد"_s, u"الملف"_s};
    // A Persian word that goes on from a Latin word across a non-joiner: MuPDF reads it
    // whole. poppler reads a right-to-left line from the right and each part of it
    // without right-to-left letters in the order it stands, the non-joiner at the part's
    // left too: it reads the non-joiner before "API".
    QTest::newRow("a Persian word going on from a Latin word")
        << u"بسیاری از API\u200Cهای سرویس\u200Cهای میزبانی مانند GitHub امکان\n"_s
        << QStringList{u"بسیاری"_s, u"سرویس\u200Cهای"_s, u"میزبانی"_s, u"GitHub"_s, u"امکان"_s}
        << QStringList{u"بسیاری"_s, u"API\u200Cهای"_s, u"سرویس\u200Cهای"_s, u"میزبانی"_s, u"GitHub"_s, u"امکان"_s};
}

void TestRightToLeftPdfWords::pdfWordsEachReaderTakes()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, poppler);
    QFETCH(QStringList, mupdf);
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdftotext) are not installed");
    const QString pdf =
        m_dir.filePath(u"readers-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u".pdf"_s);
    QVERIFY(writePdf(Road::libraryPDF, markdown, pdf));
    const auto check = [](const QString& reader, const QString& text, const QStringList& words) {
        const QStringList read = wordsOf(text.normalized(QString::NormalizationForm_KC));
        for (const QString& word : words)
            QVERIFY2(read.contains(word.normalized(QString::NormalizationForm_KC)),
                     qPrintable(reader + u": "_s + word + u" not in "_s + text));
    };
    check(u"pdftotext"_s, PdfGlyphs::text(pdf), poppler);
    if (QTest::currentTestFailed())
        return;
    const std::optional<QString> text = PdfGlyphs::mupdfText(pdf);
    if (!text)
        QSKIP("MuPDF (mutool) is not installed");
    check(u"mutool"_s, *text, mupdf);
}

void TestRightToLeftPdfWords::pdfJoinerHidesNoGlyph_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("word");
    QTest::newRow("Bengali non-joiner, a later paragraph") << u"ক\u200Cখ একটি\n\nহিন্দি ভাষা\n"_s << u"হিন্দি"_s;
    QTest::newRow("Devanagari non-joiner in bold") << u"**क\u200Cख बोल्ड**\n"_s << u"बोल्ड"_s;
}

void TestRightToLeftPdfWords::pdfJoinerHidesNoGlyph()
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

void TestRightToLeftPdfWords::pdfBoldAfterAnotherExport()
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

void TestRightToLeftPdfWords::pdfPointedHebrewInItsFace()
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

void TestRightToLeftPdfWords::pdfNumberInRightToLeftWord()
{
    // A number that a right-to-left word goes on in ("כ־200" in a list's item, "מ־72" in
    // brackets): MuPDF reads the word whole. pdftotext wraps the number in embedding marks
    // and takes the space after it into them, so it reads the word's two parts one after
    // the other.
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdftotext) are not installed");
    const QString pdf = m_dir.filePath(u"number-in-word.pdf"_s);
    QVERIFY(writePdf(Road::libraryPDF,
                     u"- כ־200 מגה־בייט פנויים בדיסק\n\nכתבו הודעות קצרות (פחות מ־72 תווים בשורה).\n"_s, pdf));
    const QString text = PdfGlyphs::text(pdf);
    const QStringList poppler = wordsOf(text);
    for (const auto& [letters, number] : {std::pair{u"כ־"_s, u"200"_s}, std::pair{u"מ־"_s, u"72"_s}}) {
        const qsizetype at = poppler.indexOf(letters);
        QVERIFY2(at >= 0 && at + 1 < poppler.size() && poppler[at + 1] == number, qPrintable(text));
    }
    const std::optional<QString> mupdf = PdfGlyphs::mupdfText(pdf);
    if (!mupdf)
        QSKIP("MuPDF (mutool) is not installed");
    const QStringList read = wordsOf(*mupdf);
    QVERIFY2(read.contains(u"כ־200"_s) && read.contains(u"מ־72"_s), qPrintable(*mupdf));
}

QUILLMERE_TEST_MAIN(TestRightToLeftPdfWords)
} // namespace tst_righttoleftpdfwords
#include "tst_righttoleftpdfwords.moc"
