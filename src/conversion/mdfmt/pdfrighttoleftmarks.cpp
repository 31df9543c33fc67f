#include "pdfrighttoleftmarks.h"

#include <algorithm>
#include <cmath>

namespace mdfmt {

namespace {

// How far from its letter's start a mark may stand and still be its letter's, in ems of
// the object's font: marks stand over, under or just beside their letter.
constexpr double farthestMark = 1.5;

bool isMarkWithoutAdvance(QChar c)
{
    return c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing;
}

// A glyph's text split into its letters and the marks after them; nothing when it is not
// Hebrew or Arabic letters (a ligature of them, or one letter) and marks after them.
std::optional<std::pair<QString, QString>> lettersAndMarks(const QString& text)
{
    qsizetype end = 0;
    while (end < text.size() && !isMarkWithoutAdvance(text[end]))
        ++end;
    const QString letters = text.left(end);
    const QString marks = text.mid(end);
    if (letters.isEmpty() || !std::all_of(marks.begin(), marks.end(), isMarkWithoutAdvance)
        || !std::all_of(letters.begin(), letters.end(), [](QChar c) {
               return c.isLetter() && (c.script() == QChar::Script_Hebrew || c.script() == QChar::Script_Arabic);
           }))
        return std::nullopt;
    return std::pair{letters, marks};
}

} // namespace

PdfRightToLeftMarks::Found PdfRightToLeftMarks::of(const QtPdfFile::TextObject& object,
                                                   const PdfRightToLeftSpaces::Letters& letters)
{
    Found found;
    if (object.empty() || !(object.front().size > 0))
        return found;
    // Most objects hold no mark: they are passed over before anything else is asked.
    std::vector<QString> texts;
    texts.reserve(object.size());
    bool marked = false;
    for (const QtPdfFile::ShownGlyph& glyph : object) {
        texts.push_back(letters(glyph));
        marked = marked || std::any_of(texts.back().begin(), texts.back().end(), isMarkWithoutAdvance);
    }
    if (!marked || !PdfRightToLeftSpaces::isRightToLeft(object, letters))
        return found;
    const double size = object.front().size;
    std::vector<double> x(object.size());
    std::vector<double> y(object.size());
    double atX = 0;
    double atY = 0;
    for (std::size_t index = 0; index < object.size(); ++index) {
        // The first glyph is placed from the line's start, the others from the one before.
        if (index > 0) {
            atX += object[index].x;
            atY += object[index].y;
        }
        x[index] = atX;
        y[index] = atY;
    }
    std::optional<std::size_t> letter; // the last letter drawn, marks may follow it
    for (std::size_t index = 0; index < object.size(); ++index) {
        const QString& text = texts[index];
        if (!text.isEmpty() && std::all_of(text.begin(), text.end(), isMarkWithoutAdvance)) {
            if (letter && std::abs(x[index] - x[*letter]) < farthestMark * size
                && std::abs(y[index] - y[*letter]) < farthestMark * size)
                found.marks.push_back({*letter, index, text.toStdU16String()});
            continue;
        }
        letter.reset();
        const std::optional<std::pair<QString, QString>> parts = lettersAndMarks(text);
        if (!parts)
            continue;
        letter = index;
        if (!parts->second.isEmpty()) {
            found.letters.push_back({index, parts->first.toStdU16String()});
            found.marks.push_back({index, std::nullopt, parts->second.toStdU16String()});
        }
    }
    return found;
}

} // namespace mdfmt
