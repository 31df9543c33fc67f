#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What poppler's tools read from a PDF: the place of every word or glyph on its page, in
// points from the page's top left corner, and a page drawn as an image with one pixel to
// the point (or more). Letters of right-to-left scripts come one glyph at a time, as drawn.
namespace PdfGlyphs {

struct Glyph {
    int page = 0; // from 1
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    QString text;
};

// One row of glyphs on a page (the glyphs whose tops lie within a point of each other),
// from left to right, with its text as it stands on the page (NFKC, so that ligatures
// read as their letters; a space where glyphs stand apart).
struct Row {
    int page = 0;
    QList<Glyph> glyphs;
    QString visual;
    QList<int> glyphOf; // for each character of visual, its glyph; -1 for an added space
    // The row read from the right, glyph after glyph, each with the text the PDF gives
    // it (unnormalised; a space where glyphs stand apart). A right-to-left line reads
    // here in its logical order: pdftotext gives its letters one glyph at a time, and a
    // run of Latin letters or digits as one word.
    QString rightToLeft;

    double left() const { return glyphs.first().left; }
    double right() const { return glyphs.last().right; }
    double top() const;
    double bottom() const;
    // Where a word of logical text stands: the middle of its glyphs, found in the visual
    // text as written (left to right) or reversed (right to left); -1 when it is not there.
    double centreOf(const QString& word, bool rightToLeft) const;
};

// Whether pdftotext, pdftohtml and pdftoppm are installed.
bool toolsInstalled();
// The PDF's text as pdftotext reads it (UTF-8, its own reading order), with a space for
// each direction mark it puts around right-to-left and left-to-right runs.
QString text(const QString& pdf);
// Every piece of text the pages show, as pdftohtml finds them, separated by spaces. It
// takes each glyph a page draws as text, also glyphs that a marked span tells readers to
// leave out of the text (pdftotext leaves them out, many readers do not).
QString shownText(const QString& pdf);
// The PDF's text as MuPDF reads it (mutool draw -F txt, which takes the text of glyphs
// in the order drawn); nothing when mutool is not installed.
std::optional<QString> mupdfText(const QString& pdf);
// The PDF's text as ghostscript reads it (gs -sDEVICE=txtwrite); nothing when gs is not
// installed.
std::optional<QString> ghostscriptText(const QString& pdf);
// Each character MuPDF takes from the pages, in the order drawn, with the name of the
// font its glyph is drawn in (mutool draw -F stext); nothing when mutool is not installed.
struct DrawnCharacter {
    QString font;
    QString text;
    double left = 0; // of its glyph's box, in points
    double right = 0;
};
std::optional<QList<DrawnCharacter>> mupdfCharacters(const QString& pdf);
// The names of the fonts the PDF embeds, as pdffonts lists them.
QStringList fontNames(const QString& pdf);
QList<Glyph> glyphs(const QString& pdf);
QList<Row> rows(const QString& pdf);
// The row that holds the word as written left to right; nothing when none does.
const Row* rowWith(const QList<Row>& rows, const QString& word);
// Each page's width in points.
QList<double> pageWidths(const QString& pdf);
// The page drawn at `perPoint` pixels a point (72 per inch for one), in grey or in colour.
enum class Ink { grey, colour };
QImage page(const QString& pdf, int number, Ink ink = Ink::grey, int perPoint = 1);
// How many image objects the pages draw, each counted once however often it is drawn
// (pdfimages -list; soft masks not counted).
int imageObjects(const QString& pdf);

} // namespace PdfGlyphs
