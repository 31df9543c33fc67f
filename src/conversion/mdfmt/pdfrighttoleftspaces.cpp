#include "pdfrighttoleftspaces.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mdfmt {

namespace {

// How a character sets the direction MuPDF reads in: left to right (1), right to left
// (-1), or neither (0: digits, signs and spaces keep the direction before them).
int strength(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirL:
        return 1;
    case QChar::DirR:
    case QChar::DirAL:
        return -1;
    default:
        return 0;
    }
}

// How the first character of these glyphs sets the direction; 0 when they have none.
template<typename Glyphs>
int firstStrength(const Glyphs& glyphs, const PdfRightToLeftSpaces::Letters& letters)
{
    for (const QtPdfFile::ShownGlyph& glyph : glyphs)
        if (const QString text = letters(glyph); !text.isEmpty())
            return strength(text.toUcs4().front());
    return 0;
}

// The direction the last character of these glyphs that sets one leaves MuPDF in.
int lastStrength(const QtPdfFile::TextObject& object, const PdfRightToLeftSpaces::Letters& letters)
{
    for (auto glyph = object.rbegin(); glyph != object.rend(); ++glyph) {
        // By code points: an emoji past the first 65,536 is no letter of either direction.
        const auto text = letters(*glyph).toUcs4();
        for (auto c = text.rbegin(); c != text.rend(); ++c)
            if (const int direction = strength(*c))
                return direction;
    }
    return 0;
}

// Qt's maps give the space glyph as the first character the font draws with it, often a
// tab.
bool isSpace(const QtPdfFile::ShownGlyph& glyph, const PdfRightToLeftSpaces::Letters& letters)
{
    const QString text = letters(glyph);
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Where the glyphs of a text object start on its line: the least and the greatest.
std::pair<double, double> extent(const QtPdfFile::TextObject& object)
{
    double x = 0;
    double least = std::numeric_limits<double>::max();
    double most = std::numeric_limits<double>::lowest();
    for (const QtPdfFile::ShownGlyph& glyph : object) {
        x += glyph.x;
        least = std::min(least, x);
        most = std::max(most, x);
    }
    return {least, most};
}

// Whether `left` goes on where `right` ends, on its line and just left of it: Qt draws the
// runs of a line from left to right, but the runs of one right-to-left word in two fonts
// (a letter the first lacks) one after the other from the right.
bool goesOn(const QtPdfFile::TextObject& right, const QtPdfFile::TextObject& left)
{
    if (!PdfRightToLeftSpaces::onOneLine(left, right))
        return false;
    const double gap = extent(right).first - extent(left).second;
    return gap > 0 && gap < 1.5 * std::max(left.front().size, right.front().size);
}

// MuPDF puts no space between two glyphs drawn one after the other when the second is a
// right-to-left letter, or a digit or sign after one.
bool joins(int lastBefore, int first)
{
    return first < 0 || (first == 0 && lastBefore < 0);
}

} // namespace

bool PdfRightToLeftSpaces::onOneLine(const QtPdfFile::TextObject& one, const QtPdfFile::TextObject& other)
{
    // Each one's first glyph is placed from the start of its text line.
    return !one.empty() && !other.empty() && other.front().content == one.front().content
        && std::abs(other.front().y - one.front().y) < 0.5 * std::max({one.front().size, other.front().size, 1.0});
}

bool PdfRightToLeftSpaces::isRightToLeft(const QtPdfFile::TextObject& object, const Letters& letters)
{
    if (object.size() < 2)
        return false;
    // Each glyph stands left of the last one taken, or where it stands. A mark drawn
    // over or under its letter may stand off the line, and right of its letter's start;
    // when the spaces at the ends have been drawn first or last (see order()), only
    // the letters go from right to left.
    const auto leftward = [&](bool spaces) {
        constexpr double tolerance = 0.001;
        double x = 0;
        double y = 0;
        std::optional<double> lineX; // of the last glyph taken
        bool moved = false;
        for (std::size_t index = 0; index < object.size(); ++index) {
            // The first glyph is placed from the line's start, the others from the one before.
            const QtPdfFile::ShownGlyph& glyph = object[index];
            if (index > 0) {
                x += glyph.x;
                y += glyph.y;
            }
            const QString text = letters(glyph);
            if (std::abs(y) > tolerance || std::all_of(text.begin(), text.end(), [&](QChar c) {
                    return c.category() == QChar::Mark_NonSpacing || (!spaces && c.isSpace());
                }))
                continue;
            if (lineX && x > *lineX + tolerance)
                return false;
            moved = moved || (lineX && x < *lineX - tolerance);
            lineX = x;
        }
        return moved;
    };
    return leftward(true) || leftward(false);
}

std::optional<std::size_t> PdfRightToLeftSpaces::joinedAtStart(const std::vector<QtPdfFile::TextObject>& objects,
                                                                std::size_t index, const Letters& letters)
{
    const QtPdfFile::TextObject& object = objects[index];
    const auto allPlaced = [](const QtPdfFile::TextObject& run) {
        return std::all_of(run.begin(), run.end(), [](const QtPdfFile::ShownGlyph& glyph) { return glyph.placed(); });
    };
    if (object.size() < 2 || !allPlaced(object) || !isSpace(object.front(), letters) || isSpace(object[1], letters)
        || firstStrength(std::vector(object.begin() + 1, object.end()), letters) >= 0
        || !isRightToLeft(object, letters))
        return std::nullopt;
    const double tolerance = 0.002 * std::max(object.front().size, 1.0);
    for (const std::size_t other : {index - 1, index + 1}) {
        if (other >= objects.size() || !onOneLine(object, objects[other]) || !allPlaced(objects[other]))
            continue;
        const QtPdfFile::TextObject& run = objects[other];
        // Its leftmost glyph is its last letter: it ends there.
        if (std::abs(extent(run).first - object.front().x) < tolerance && lastStrength(run, letters) < 0)
            return other;
    }
    return std::nullopt;
}

std::optional<std::vector<std::size_t>> PdfRightToLeftSpaces::order(const std::vector<QtPdfFile::TextObject>& objects,
                                                                    std::size_t index, const Letters& letters)
{
    const QtPdfFile::TextObject& object = objects[index];
    if (!isRightToLeft(object, letters))
        return std::nullopt;
    const auto isSpace = [&](const QtPdfFile::ShownGlyph& glyph) { return mdfmt::isSpace(glyph, letters); };
    // A joiner that starts the run is drawn first, where it stands, before its letters.
    const std::optional<std::size_t> joined = joinedAtStart(objects, index, letters);
    std::size_t leading = 0;
    while (!joined && leading < object.size() && isSpace(object[leading]))
        ++leading;
    std::size_t trailing = 0;
    while (trailing < object.size() - leading && isSpace(object[object.size() - 1 - trailing]))
        ++trailing;
    if (leading + trailing == 0 || leading + trailing == object.size())
        return std::nullopt;

    // The runs drawn just before and after, left and right of it on its line.
    const bool continuesBefore = (index > 0 && goesOn(objects[index - 1], object)) || joined == index - 1;
    const bool continuesAfter = index + 1 < objects.size() && goesOn(object, objects[index + 1]);
    const QtPdfFile::TextObject* before =
        index > 0 && !continuesBefore && onOneLine(object, objects[index - 1]) ? &objects[index - 1] : nullptr;
    const QtPdfFile::TextObject* after = index + 1 < objects.size() && !continuesAfter
            && onOneLine(object, objects[index + 1])
        ? &objects[index + 1]
        : nullptr;
    const std::vector<QtPdfFile::ShownGlyph> body(object.begin() + std::ptrdiff_t(joined ? 1 : leading),
                                                  object.end() - std::ptrdiff_t(trailing));
    // The run before ends as this order draws it; the run after may draw its spaces
    // elsewhere when it is a right-to-left run too, and its first letter is taken.
    bool joinsBefore = false;
    if (before) {
        const std::optional<std::vector<std::size_t>> beforeOrder = order(objects, index - 1, letters);
        joinsBefore = !isSpace(beforeOrder ? (*before)[beforeOrder->back()] : before->back())
            && joins(lastStrength(*before, letters), firstStrength(body, letters));
    }
    bool joinsAfter = false;
    if (after) {
        const bool turns = isRightToLeft(*after, letters);
        auto first = after->begin();
        while (turns && first != after->end() && isSpace(*first))
            ++first;
        joinsAfter = first != after->end() && (turns || !isSpace(*first))
            && joins(lastStrength(object, letters), firstStrength(std::vector(first, after->end()), letters));
    }

    // A run drawn just before it and right of it, or just after it and left of it, is the
    // rest of its text in the order written: the space at that end stays where it is drawn.
    // Where the spaces at each end are drawn, first or last: the space that ends the run
    // stands at its left, where the run drawn before meets it; the one that starts it at
    // its right, where the next meets it. Where only one end meets a run, either serves.
    const bool leadingFirst = !(joinsAfter && leading > 0 && !continuesBefore);
    const bool trailingFirst = joinsBefore && trailing > 0 && !continuesAfter;
    std::vector<std::size_t> order;
    const auto add = [&](std::size_t from, std::size_t to) {
        for (std::size_t glyph = from; glyph < to; ++glyph)
            order.push_back(glyph);
    };
    const std::size_t end = object.size() - trailing;
    if (trailingFirst)
        add(end, object.size());
    if (leadingFirst)
        add(0, leading);
    add(leading, end);
    if (!leadingFirst)
        add(0, leading);
    if (!trailingFirst)
        add(end, object.size());
    bool same = true;
    for (std::size_t place = 0; place < order.size() && same; ++place)
        same = order[place] == place;
    if (same)
        return std::nullopt;
    return order;
}

bool PdfRightToLeftSpaces::amongRightToLeft(const std::vector<QtPdfFile::TextObject>& objects, std::size_t index,
                                            const Letters& letters)
{
    bool rightToLeft = false;
    for (const std::ptrdiff_t step : {std::ptrdiff_t(-1), std::ptrdiff_t(1)}) {
        for (std::ptrdiff_t other = std::ptrdiff_t(index) + step;
             other >= 0 && other < std::ptrdiff_t(objects.size()) && onOneLine(objects[index], objects[std::size_t(other)]);
             other += step) {
            const QtPdfFile::TextObject& run = objects[std::size_t(other)];
            int direction = 0;
            for (auto glyph = run.begin(); glyph != run.end() && direction == 0; ++glyph)
                for (const auto c : letters(*glyph).toUcs4())
                    if ((direction = strength(c)) != 0)
                        break;
            if (direction > 0)
                return false;
            if (direction < 0) {
                rightToLeft = true;
                break;
            }
        }
    }
    return rightToLeft;
}

bool PdfRightToLeftSpaces::joinsNext(const std::vector<QtPdfFile::TextObject>& objects, std::size_t index,
                                     const Letters& letters)
{
    const QtPdfFile::TextObject& object = objects[index];
    if (index + 1 >= objects.size() || !onOneLine(object, objects[index + 1]) || isSpace(object.back(), letters)
        || isSpace(objects[index + 1].front(), letters))
        return false;
    // A right-to-left word drawn in two runs goes on in the next; a list's number ("2.",
    // standing as close to its item's first letter as one word's runs) does not.
    const int last = lastStrength(object, letters);
    if (last < 0 && goesOn(object, objects[index + 1]))
        return false;
    // A run with no letter drawn before a run that stands wholly left of it (a list's
    // number before its item, right of the item's line): MuPDF goes back to that run with
    // no space, whatever it starts with ("3.)12" for "3." before "(ספרינט 12)").
    const bool noLetters = std::all_of(object.begin(), object.end(), [&](const QtPdfFile::ShownGlyph& glyph) {
        const QString text = letters(glyph);
        return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    });
    if (noLetters && extent(objects[index + 1]).second < extent(object).first)
        return true;
    // A run meets the next at its last glyph: a right-to-left letter or a sign after one,
    // or a left-to-right word's last letter, digit or closing sign before a right-to-left
    // word (a table's cells, "Deutsch" beside "فارسی", "git add ." beside "إضافة"). A
    // sign that opens what follows ("(فارسی)") stays with it, and so does a joiner.
    if (last > 0) {
        const QString text = letters(object.back());
        if (text.isEmpty())
            return false;
        const QChar::Category category = text.back().category();
        if (!text.back().isLetterOrNumber()
            && (category == QChar::Punctuation_Open || category == QChar::Punctuation_InitialQuote
                || category == QChar::Punctuation_Dash || category == QChar::Other_Format
                || category == QChar::Mark_NonSpacing || text.back().isSpace()))
            return false;
    }
    return joins(last, firstStrength(objects[index + 1], letters));
}

} // namespace mdfmt
