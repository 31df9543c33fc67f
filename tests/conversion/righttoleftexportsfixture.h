#pragma once

// What the tests of right-to-left notes in exports share: notes in Arabic, Hebrew and
// mixed directions, the library loaded at run time, and readers of what an export holds.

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
#include "zipbuilder.h"

namespace righttoleftexportsfixture {

// Notes in Hebrew and Arabic, with Latin words and numbers among their words, exported
// on every road the program has: each paragraph, heading, list item and table cell runs
// in the direction of its first strong letter, as the editor shows it.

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

inline Note hebrewNote()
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

inline Note arabicNote()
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

inline bool isRightToLeftLetter(QChar c)
{
    return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
}

inline bool hasLatinLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.direction() == QChar::DirL; });
}

inline bool hasRightToLeftLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isRightToLeftLetter);
}

// The start tags of the blocks that take a direction, in order, each as its name and
// its dir attribute ("p rtl", "li").
inline QStringList blockTags(const QString& html)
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

inline DocxBody docxBody(const QByteArray& docx)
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
inline bool isPresentationForm(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0xFB00 && u <= 0xFB17) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
}

// A text's characters other than white space, in code point order: the same for two
// texts that hold the same letters, whatever order a reader puts them in.
inline QString lettersOf(const QString& text)
{
    QString letters;
    for (const QChar c : text)
        if (!c.isSpace())
            letters += c;
    std::sort(letters.begin(), letters.end());
    return letters;
}

inline QStringList wordsOf(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

class RightToLeftExportsTest : public QObject {
protected:
    void initTestCase();
    QTemporaryDir m_dir;
};

inline void RightToLeftExportsTest::initTestCase()
{
    TestEnvironment::isolate();
    MdfmtBridge::setLibrarySearchPathsForTesting({});
    QVERIFY(MdfmtBridge::shared().isLibraryLoaded());
    QVERIFY(m_dir.isValid());
}

} // namespace righttoleftexportsfixture
