// PDFs of notes in many scripts and faces: each word reads back whole in MuPDF, poppler
// and ghostscript, whatever faces the note's code spans, bold and italic runs, tables and
// emoji bring into the file, and each word is drawn whole in one face.

#include <QFile>
#include <QFontMetricsF>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "conversion/exportsource.h"
#include "conversion/mdfmtbridge.h"
#include "conversion/pdfexportservice.h"
#include "pdfexportroads.h"
#include "pdfglyphs.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_pdfscripts {

using namespace Qt::StringLiterals;

namespace {

QStringList wordsOf(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.normalized(QString::NormalizationForm_KC).split(space, Qt::SkipEmptyParts);
}

// Whether a face of that name is installed and draws every character of the text.
bool faceDraws(const QString& family, const QString& text)
{
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || raw.familyName() != family)
        return false;
    const QList<uint> characters = text.toUcs4();
    return std::all_of(characters.begin(), characters.end(), [&](uint c) { return raw.supportsCharacter(c); });
}

QString fixture(const QString& name)
{
    return QStringLiteral(MDFMT_FIXTURES "/pdfpages/") + name;
}

} // namespace

class TestPdfScripts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void wordsReadWhole_data();
    void wordsReadWhole();
    void emojiDrawnInColour_data();
    void emojiDrawnInColour();
    void arabicMarksDrawnTogetherRead();
    void wordDrawnInOneFace();
    void myanmarLinesEndBetweenSyllables();
    void pagesDrawnAsBefore();

private:
    QString pdfPath(const QString& name) const { return m_dir.filePath(name + u".pdf"_s); }
    QTemporaryDir m_dir;
};

void TestPdfScripts::initTestCase()
{
    TestEnvironment::isolate();
    MdfmtBridge::setLibrarySearchPathsForTesting({});
    QVERIFY(MdfmtBridge::shared().isLibraryLoaded());
    QVERIFY(m_dir.isValid());
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdftotext) are not installed");
}

void TestPdfScripts::wordsReadWhole_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("words");
    // Whether ghostscript reads them too: it takes each glyph's text from its font's map,
    // and reads a glyph that stands for several characters (a conjunct) as other ones.
    QTest::addColumn<bool>("ghostscript");

    // The monospaced face of code is written with one width for all its glyphs and no
    // table of widths; the words of the other lines read whole all the same.
    QTest::newRow("code span at the end of a Bengali line, Hindi and Khmer above")
        << u"यह विद्यार्थी के लिए हिन्दी है।\n\nសូមមើល ភាសាខ្មែរ សូមអរគុណ\n\n"
           u"নীচের তালিকায় যেতে আপনি করতে পারেন, ফোকাস সরাতে `Tab` বা `Shift+Tab`\n"_s
        << QStringList{u"विद्यार्थी"_s, u"हिन्दी"_s, u"សូមមើល"_s, u"ភាសាខ្មែរ"_s, u"করতে"_s, u"সরাতে"_s,
                       u"Shift+Tab"_s, u"Tab"_s}
        << false;
    // Shaping draws the monospaced face's glyphs here otherwise than its map reads them,
    // so that face gains codes of its own.
    QTest::newRow("code span inside a Tamil line")
        << u"திட்டத்தில் மொழிபெயர்ப்புகளை எவ்வாறு சேர்ப்பது என்பதை விளக்குகிறது `code` கோப்பை\n\n"
           u"นี่คือ ข้อความ ที่นี่ น้ำ\n"_s
        << QStringList{u"திட்டத்தில்"_s, u"மொழிபெயர்ப்புகளை"_s, u"எவ்வாறு"_s, u"சேர்ப்பது"_s, u"என்பதை"_s,
                       u"விளக்குகிறது"_s, u"code"_s, u"கோப்பை"_s, u"นี่คือ"_s, u"ที่นี่"_s, u"น้ำ"_s}
        << false;
    QTest::newRow("code spans beside Thai, in a list, a table and a link")
        << u"นี่คือ ข้อความ `code` ที่นี่ [ลิงก์](https://example.com)\n\n- ตั้งค่า `npm install` **น้ำ**\n\n"
           u"| কলাম | स्तंभ |\n|---|---|\n| `x = 1` | ক্ষমা `y` |\n"_s
        << QStringList{u"นี่คือ"_s, u"ที่นี่"_s, u"ตั้งค่า"_s, u"น้ำ"_s, u"ลิงก์"_s, u"কলাম"_s, u"स्तंभ"_s, u"ক্ষমা"_s,
                       u"install"_s}
        << false;
    // Emoji read as themselves leave the right-to-left words of their line as they read.
    QTest::newRow("emoji in an Arabic list item")
        << u"يشرح هذا المستند كيفية إضافة الترجمات\n\n- كيفية إضافة 🤣 🎉\n"_s
        << QStringList{u"يشرح"_s, u"المستند"_s, u"الترجمات"_s, u"كيفية"_s, u"إضافة"_s, u"🤣"_s, u"🎉"_s} << false;
    // Emoji drawn in colour read as typed, side by side too: flags, skin tones, keycaps,
    // joined sequences and emoji newer than the outline face, and a playing card, which
    // the colour face lacks.
    QTest::newRow("emoji with flags, tones, keycaps and newer emoji")
        << u"Status 🟢 🟡 🟠 🟣 🟤 🟥 🫠 🥲 🇫🇷 🇩🇪 👍🏽 1️⃣ #️⃣ ✅ 👩‍💻 🂡\n\n**Bold 🎉** `code 👍` 🟢🟡🟠 🇫🇷🇩🇪\n"_s
        << QStringList{u"Status"_s, u"🟢"_s, u"🟡"_s, u"🟠"_s, u"🟣"_s, u"🟤"_s, u"🟥"_s, u"🫠"_s, u"🥲"_s,
                       u"🇫🇷"_s, u"🇩🇪"_s, u"👍🏽"_s, u"1️⃣"_s, u"#️⃣"_s, u"✅"_s, u"👩‍💻"_s, u"🂡"_s, u"Bold"_s,
                       u"🎉"_s, u"code"_s, u"👍"_s, u"🟢🟡🟠"_s, u"🇫🇷🇩🇪"_s}
        << false;
    // Lao, drawn in the monospaced face itself, with its marks stacked.
    QTest::newRow("Lao in a code span beside Hindi")
        << u"हिन्दी `ເຈົ້າ ນີ້ ບໍ່ ແມ່ນ` और `Tab`\n"_s
        << QStringList{u"हिन्दी"_s, u"ເຈົ້າ"_s, u"ນີ້"_s, u"ບໍ່"_s, u"ແມ່ນ"_s, u"Tab"_s} << false;
    // Every face the export embeds: regular, bold, italic, bold italic, monospaced and its
    // bold, Chinese with bold drawn by outline, Korean and Japanese.
    QTest::newRow("every face")
        << u"# Ελληνικά Русский\n\nPlain **жирный** *κυρτά* ***Հայերեն*** `ქართული` 中文 **粗体** 日本語 한국어\n\n"
           u"| `код` | **ტექსტი** |\n|---|---|\n| *Ελληνικά* | `Հայերեն` |\n"_s
        << QStringList{u"Ελληνικά"_s, u"Русский"_s, u"жирный"_s, u"κυρτά"_s, u"Հայերեն"_s, u"ქართული"_s, u"中文"_s,
                       u"粗体"_s, u"日本語"_s, u"한국어"_s, u"код"_s, u"ტექსტი"_s}
        << true;
}

void TestPdfScripts::wordsReadWhole()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, words);
    QFETCH(bool, ghostscript);
    for (const auto& [road, roadName] : {std::pair{Road::libraryPDF, "PDF of the export panel"},
                                         std::pair{Road::printablePDF, "printable PDF"}}) {
        const QString pdf = pdfPath(u"words-"_s + QString::number(int(road)));
        QVERIFY2(writePdf(road, markdown, pdf), roadName);
        const auto check = [&](const QString& reader, const QString& text) {
            const QStringList read = wordsOf(text);
            for (const QString& word : words)
                QVERIFY2(read.contains(word.normalized(QString::NormalizationForm_KC)),
                         qPrintable(QString::fromLatin1(roadName) + u", "_s + reader + u": "_s + word + u" not in "_s
                                    + text));
        };
        check(u"pdftotext"_s, PdfGlyphs::text(pdf));
        if (const std::optional<QString> text = PdfGlyphs::mupdfText(pdf))
            check(u"mutool"_s, *text);
        if (const std::optional<QString> text = PdfGlyphs::ghostscriptText(pdf); text && ghostscript)
            check(u"gs"_s, *text);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestPdfScripts::emojiDrawnInColour_data()
{
    QTest::addColumn<QString>("markdown");
    // Each emoji as often as the note shows it.
    QTest::addColumn<QStringList>("emoji");
    // What MuPDF and poppler read in the order written (a left-to-right line); none where
    // runs of both directions stand on one line, which MuPDF takes in the order drawn.
    QTest::addColumn<QString>("inOrder");

    const QStringList each{u"🟢"_s, u"🟡"_s, u"🟠"_s, u"🟣"_s, u"🟤"_s, u"🟥"_s, u"🫠"_s, u"🥲"_s, u"🇫🇷"_s,
                           u"🇩🇪"_s, u"👍🏽"_s, u"1️⃣"_s, u"#️⃣"_s, u"✅"_s, u"❤️"_s, u"👩‍💻"_s, u"🎉"_s};
    const QString line = each.join(u' ');
    QTest::newRow("flags, tones, keycaps and newer emoji, three times")
        << u"Emoji: "_s + line + u"\n\n# Again "_s + line + u"\n\n**"_s + line + u"**\n"_s << each + each + each
        << line;
    // A flag or a tone written right after a right-to-left word (after a maqaf, a Hebrew
    // or an Arabic letter) ends the line at its left: the colour face, which has no
    // space, gains a code of its own for the space that parts it from the next run.
    QTest::newRow("flags and tones after a maqaf and right-to-left letters")
        << u"ו־🇫🇷 ועוד 👍🏽 טקסט\n\nו־🇩🇪\n\nו🇯🇵\n\nب🇮🇹\n\nו־👍🏾\n"_s
        << QStringList{u"🇫🇷"_s, u"👍🏽"_s, u"🇩🇪"_s, u"🇯🇵"_s, u"🇮🇹"_s, u"👍🏾"_s} << QString();
    // Qt shapes an emoji with the script of the letters around it, and takes no face
    // without tables for a script of India or Sri Lanka, Syriac or Thaana: each is drawn
    // in colour all the same, before, after and inside words, and so are those of a line
    // after them. No face here has Syriac or Thaana, whose letters are drawn as boxes.
    const QString hindi = u"क🇫🇷 हिन्दी👍🏽 हि👩‍💻न्दी 1️⃣है 🎉"_s;
    QTest::newRow("emoji in lines of the scripts Qt shapes with OpenType, and after them")
        << hindi + u"\n\n🎉বাংলা ভাষা🇩🇪 বা👍🏾ংলা\n\nதமிழ் 🏳️‍🌈 மொழி#️⃣ 🫠தமிழ்\n\n"
                   u"ਪੰਜਾਬੀ🇯🇵 ਭਾਸ਼ਾ ❤️ਪੰਜਾਬੀ\n\nසිංහල 🟢 භාෂාව🥲\n\n"
                   u"ગુજરાતી ✅ తెలుగు🇮🇳 ಕನ್ನಡ🟣 മലയാളം👩‍🔬 ଓଡ଼ିଆ 🟥\n\nܫܠܡܐ 🎉 ދިވެހި 🫠\n\n"
                   u"Latin after them 🎉 👍🏽 🇫🇷 ไทย👩‍💻\n"_s
        << QStringList{u"🇫🇷"_s, u"👍🏽"_s, u"👩‍💻"_s, u"1️⃣"_s, u"🎉"_s, u"🎉"_s, u"🇩🇪"_s, u"👍🏾"_s,
                       u"🏳️‍🌈"_s, u"#️⃣"_s, u"🫠"_s, u"🇯🇵"_s, u"❤️"_s, u"🟢"_s, u"🥲"_s, u"✅"_s,
                       u"🇮🇳"_s, u"🟣"_s, u"👩‍🔬"_s, u"🟥"_s, u"🎉"_s, u"🫠"_s, u"🎉"_s, u"👍🏽"_s,
                       u"🇫🇷"_s, u"👩‍💻"_s}
        << hindi;
    // Khmer likewise. Its shaping forms no ligatures, which is how the colour face joins
    // a sequence (a flag, a tone, a keycap): in a Khmer line the editor draws those apart.
    const QString khmer = u"ខ្មែរ 🎉 ភាសា🫠 ខ្❤️មែរ 🟢ខ្មែរ"_s;
    QTest::newRow("emoji in a Khmer line")
        << khmer + u"\n\nខ្មែរ ✅ ភាសា\n"_s
        << QStringList{u"🎉"_s, u"🫠"_s, u"❤️"_s, u"🟢"_s, u"✅"_s} << khmer;
}

// Each emoji stands in colour where readers find its text, as the editor draws it, and
// over no letter beside it: the colour face's bitmaps are drawn as images, one for each
// emoji however often it is shown.
void TestPdfScripts::emojiDrawnInColour()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, emoji);
    QFETCH(QString, inOrder);
    if (!faceDraws(u"Noto Color Emoji"_s, u"🟢🫠"_s))
        QSKIP("fonts-noto-color-emoji is not installed");
    // Embedding the colour face leaves it broken in the thread that wrote the file: the
    // export's thread is none the caller lays text out in.
    const auto emojiWidth = []() {
        QFont font(u"Noto Color Emoji"_s);
        font.setStyleStrategy(QFont::NoFontMerging);
        font.setPixelSize(20);
        return QFontMetricsF(font).horizontalAdvance(u"🟢🫠"_s);
    };
    const qreal widthBefore = emojiWidth();
    const QString pdf = pdfPath(u"emoji"_s);
    QVERIFY(writePdf(Road::libraryPDF, markdown, pdf));
    // Four pixels a point: an emoji drawn a fraction of a point into its neighbour shows.
    constexpr int perPoint = 4;
    const QImage page =
        PdfGlyphs::page(pdf, 1, PdfGlyphs::Ink::colour, perPoint).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!page.isNull());
    // Pixels of a colour (not grey) within a word's box (in points), less `inset` points
    // at each side, in square points.
    const auto colouredIn = [&](const PdfGlyphs::Glyph& word, double inset) {
        int coloured = 0;
        const auto pixel = [](double points) { return int(std::floor(points * perPoint)); };
        for (int y = pixel(word.top + inset); y < pixel(word.bottom - inset) && y < page.height(); ++y) {
            for (int x = pixel(word.left + inset); x < pixel(word.right - inset) && x < page.width(); ++x) {
                const QRgb pixel = page.pixel(x, y);
                const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
                const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
                coloured += high - low > 60 ? 1 : 0;
            }
        }
        return double(coloured) / (perPoint * perPoint);
    };
    // A symbol asked for as emoji (❤️) reads as the symbol: its glyph is the one the face
    // maps the symbol to, and the selector only chose how it looks.
    const auto unselected = [](QString text) { return text.remove(QChar(0xFE0F)); };
    // The emoji a word holds, longest first (a toned emoji before the emoji alone).
    QStringList each(emoji.begin(), emoji.end());
    each.removeDuplicates();
    std::sort(each.begin(), each.end(),
              [&](const QString& a, const QString& b) { return unselected(a).size() > unselected(b).size(); });
    QMap<QString, int> found;
    for (const PdfGlyphs::Glyph& word : PdfGlyphs::glyphs(pdf)) {
        if (word.page != 1)
            continue;
        QString rest = unselected(word.text);
        int held = 0;
        for (const QString& one : each) {
            const int times = int(rest.count(unselected(one)));
            found[one] += times;
            held += times;
            rest.remove(unselected(one));
        }
        if (held == 0) {
            // A word or letter (one glyph of a right-to-left run): no emoji drawn over it,
            // a quarter of a point from its edges.
            QVERIFY2(colouredIn(word, 0.25) == 0, qPrintable(word.text + u" is drawn over"_s));
            continue;
        }
        // An emoji, or emoji and the letters they are written against.
        QVERIFY2(colouredIn(word, 0) >= 4 * held, qPrintable(word.text + u" is not drawn in colour where it reads"_s));
    }
    for (const QString& one : emoji)
        QVERIFY2(found.value(one) == emoji.count(one),
                 qPrintable(one + u" read "_s + QString::number(found.value(one)) + u" times"_s));
    QCOMPARE(PdfGlyphs::imageObjects(pdf), int(each.size()));
    QVERIFY2(unselected(PdfGlyphs::text(pdf)).contains(unselected(inOrder)), qPrintable(PdfGlyphs::text(pdf)));
    QVERIFY(writePdf(Road::printablePDF, markdown, pdfPath(u"emoji-again"_s)));
    QCOMPARE(emojiWidth(), widthBefore);
    if (const std::optional<QString> mupdf = PdfGlyphs::mupdfText(pdf)) {
        QVERIFY2(!mupdf->contains(u'\uFFFD'), qPrintable(*mupdf));
        for (const QString& one : emoji)
            QVERIFY2(unselected(*mupdf).count(unselected(one)) == emoji.count(one), qPrintable(one + u" in "_s + *mupdf));
        QVERIFY2(unselected(*mupdf).contains(unselected(inOrder)), qPrintable(*mupdf));
    }
}

// Shaping draws shadda with fatha over a letter as one glyph, which no character of the
// font maps to.
void TestPdfScripts::arabicMarksDrawnTogetherRead()
{
    const QString pdf = pdfPath(u"shadda"_s);
    QVERIFY(writePdf(Road::libraryPDF, u"x السَّلَام عليكم\n"_s, pdf));
    const QString poppler = PdfGlyphs::text(pdf);
    QVERIFY2(poppler.count(u'\u0651') == 1, qPrintable(poppler));
    if (const std::optional<QString> mupdf = PdfGlyphs::mupdfText(pdf)) {
        QVERIFY2(!mupdf->contains(u'\uFFFD'), qPrintable(*mupdf));
        QVERIFY2(mupdf->count(u'\u0651') == 1 && mupdf->count(u'\u064E') == 2, qPrintable(*mupdf));
        QVERIFY2(mupdf->contains(u"عليكم"_s), qPrintable(*mupdf));
    }
}

// DejaVu Sans has Arabic but not Urdu's ہ and ے: a word with them is drawn whole in a face
// that has all its letters, so that its letters join, not in two faces by turns.
void TestPdfScripts::wordDrawnInOneFace()
{
    const QString sentence = u"یہ بہت اچھی بات ہے کہ آپ یہاں ہیں"_s;
    const QString pdf = pdfPath(u"urdu"_s);
    QVERIFY(writePdf(Road::libraryPDF, sentence + u"\n\nLatin بہت **اچھی** *ہے* line\n"_s, pdf));
    const std::optional<QList<PdfGlyphs::DrawnCharacter>> drawn = PdfGlyphs::mupdfCharacters(pdf);
    if (!drawn)
        QSKIP("mupdf-tools are not installed");
    // The faces each word's letters are drawn in, and how wide it is drawn, words as
    // MuPDF reads them.
    struct Word {
        QSet<QString> faces;
        double left = 0;
        double right = 0;
    };
    QMap<QString, Word> words;
    QString text;
    Word word;
    const auto endWord = [&]() {
        if (!text.isEmpty() && !words.contains(text))
            words.insert(text, word);
        text.clear();
        word = Word();
    };
    for (const PdfGlyphs::DrawnCharacter& character : *drawn) {
        // A word ends at a space, and where the line ends (the next is in other letters).
        if (character.text.trimmed().isEmpty()) {
            endWord();
            continue;
        }
        if (!text.isEmpty() && character.text.front().script() != text.front().script())
            endWord();
        word.left = text.isEmpty() ? character.left : std::min(word.left, character.left);
        word.right = text.isEmpty() ? character.right : std::max(word.right, character.right);
        text += character.text;
        word.faces.insert(character.font);
    }
    endWord();
    for (const QString& expected : sentence.split(u' ')) {
        const auto found = words.constFind(expected);
        QVERIFY2(found != words.constEnd(), qPrintable(expected + u" not read whole"_s));
        QVERIFY2(found->faces.size() == 1,
                 qPrintable(expected + u" drawn in "_s + QStringList(found->faces.values()).join(u", "_s)));
    }
    // The reference: the words shaped by Qt outside the PDF, in that face alone, where its
    // letters join; drawn unjoined (each letter in its form that stands alone), a word
    // is far wider.
    const QString postScriptName = *words.value(u"بہت"_s).faces.begin();
    QVERIFY2(!postScriptName.contains(u"DejaVu"_s), qPrintable(postScriptName));
    QString family;
    for (const QString& candidate : {u"Noto Naskh Arabic UI"_s, u"Noto Sans Arabic UI"_s, u"Noto Naskh Arabic"_s,
                                     u"Noto Sans Arabic"_s})
        if (QString(candidate).remove(u' ') == postScriptName.section(u'-', 0, 0))
            family = candidate;
    if (family.isEmpty())
        QSKIP("the face drawn is none the test knows by name");
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setPixelSize(100);
    const QFontMetricsF metrics(font);
    // Measured against a word with no letter DejaVu Sans lacks.
    const double pdfSize = words.value(u"بات"_s).right - words.value(u"بات"_s).left;
    for (const QString& expected : {u"بہت"_s, u"یہاں"_s, u"ہیں"_s, u"ہے"_s}) {
        const Word& drawnWord = words.value(expected);
        const double ratio = (drawnWord.right - drawnWord.left) / pdfSize;
        const double shaped = metrics.horizontalAdvance(expected) / metrics.horizontalAdvance(u"بات"_s);
        QVERIFY2(std::abs(ratio - shaped) < 0.12 * shaped,
                 qPrintable(expected + u": drawn "_s + QString::number(ratio) + u", shaped "_s + QString::number(shaped)));
    }
}

// Qt's own line breaks in Myanmar fall inside syllables (between a consonant and the asat
// that closes its syllable): lines end only between syllables.
void TestPdfScripts::myanmarLinesEndBetweenSyllables()
{
    const QString text = u"မင်္ဂလာပါ ခင်ဗျာ ကျေးဇူးတင်ပါတယ် ကျွန်တော်တို့ရဲ့ ဆော့ဖ်ဝဲကို အသုံးပြုတဲ့အတွက် "_s;
    QString markdown;
    for (int padding = 0; padding < 12; ++padding)
        markdown += QString(padding, u'x') + u' ' + text + text + text + u"\n\n"_s;
    markdown += u"ခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာ"
                u"ခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာခင်ဗျာ\n"_s;
    const QString pdf = pdfPath(u"myanmar"_s);
    QVERIFY(writePdf(Road::libraryPDF, markdown, pdf));
    const QStringList lines = PdfGlyphs::text(pdf).split(u'\n', Qt::SkipEmptyParts);
    int myanmarLines = 0;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.front().script() != QChar::Script_Myanmar)
            continue;
        ++myanmarLines;
        const bool cut = trimmed.front().isMark()
            || (trimmed.size() > 1 && (trimmed[1] == u'\u103A' || trimmed[1] == u'\u1039'))
            || trimmed.back() == u'\u1039';
        QVERIFY2(!cut, qPrintable(u"a line starts inside a syllable: "_s + trimmed));
    }
    QVERIFY2(myanmarLines > 13, qPrintable(lines.join(u'\n')));
    // Every word is there, once per time written (some of them over two lines).
    QString joined;
    for (const QString& line : lines)
        joined += line.trimmed();
    QCOMPARE(joined.count(u"ကျေးဇူးတင်ပါတယ်"_s), 36);
    // The line's end is no character of the text.
    QVERIFY(!joined.contains(QChar::LineSeparator));
    if (const std::optional<QString> mupdf = PdfGlyphs::mupdfText(pdf))
        QVERIFY(!mupdf->contains(QChar::LineSeparator) && !mupdf->contains(u'\uFFFD'));
}

// A note whose faces and scripts need no change of face is drawn as it was before the
// passes rewrote fonts with only a default width: the page of the export before.
void TestPdfScripts::pagesDrawnAsBefore()
{
    QFile note(fixture(u"scripts-with-code.md"_s));
    QVERIFY(note.open(QIODevice::ReadOnly));
    const QString pdf = pdfPath(u"page"_s);
    QVERIFY(writePdf(Road::libraryPDF, QString::fromUtf8(note.readAll()), pdf));
    const QImage page = PdfGlyphs::page(pdf, 1).convertToFormat(QImage::Format_Grayscale8);
    const QImage before = QImage(fixture(u"scripts-with-code-page1.png"_s)).convertToFormat(QImage::Format_Grayscale8);
    QVERIFY(!before.isNull());
    QCOMPARE(page.size(), before.size());
    int differing = 0;
    for (int y = 0; y < page.height(); ++y) {
        const uchar* a = page.constScanLine(y);
        const uchar* b = before.constScanLine(y);
        for (int x = 0; x < page.width(); ++x)
            differing += std::abs(int(a[x]) - int(b[x])) > 32 ? 1 : 0;
    }
    QVERIFY2(differing == 0, qPrintable(QString::number(differing) + u" pixels moved"_s));
}

QUILLMERE_TEST_MAIN(TestPdfScripts)
} // namespace tst_pdfscripts
#include "tst_pdfscripts.moc"
