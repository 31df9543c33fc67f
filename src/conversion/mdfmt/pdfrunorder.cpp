#include "pdfrunorder.h"

#include "mdfmtlog.h"
#include "pdfglyphtext.h"
#include "pdfrighttoleftspaces.h"
#include "qtpdffile.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace mdfmt {

namespace {

// Where a text object is drawn in its content, with the state it sets for itself: from
// the "q" that opens it to after the "Q" that closes it.
struct Wrapped {
    std::size_t start = 0;
    std::size_t end = 0;
    // The pen it is given before it (a link's colour for its underline, set for what
    // follows too): from start to here.
    std::size_t stateEnd = 0;
};

// Only the drawing state of a run (its colours and graphics state) stands between the
// "q" that opens a text object and its "BT".
bool onlyState(std::string_view lines)
{
    std::size_t at = 0;
    while (at < lines.size()) {
        const std::size_t end = lines.find('\n', at);
        if (end == std::string_view::npos)
            return false;
        const std::string_view line = lines.substr(at, end - at);
        if (!(line.ends_with(" cs") || line.ends_with(" scn") || line.ends_with(" gs") || line.ends_with(" CS")
              || line.ends_with(" SCN")))
            return false;
        at = end + 1;
    }
    return true;
}

std::optional<Wrapped> wrapping(std::string_view content, const QtPdfFile::TextObject& object)
{
    const std::size_t first = object.front().lineStart;
    const std::size_t last = object.back().lineEnd;
    const std::size_t begin = content.rfind("\nBT\n", first);
    if (begin == std::string_view::npos)
        return std::nullopt;
    // The line after "BT" sets the font and the text matrix.
    const std::size_t fontLine = begin + 4;
    const std::size_t fontEnd = content.find('\n', fontLine);
    if (fontEnd + 1 != first || !content.substr(fontLine, fontEnd - fontLine).ends_with(" Tm"))
        return std::nullopt;
    const std::size_t open = content.rfind("\nq\n", begin);
    if (open == std::string_view::npos || !onlyState(content.substr(open + 3, begin + 1 - (open + 3))))
        return std::nullopt;
    constexpr std::string_view close = "\nET\nQ\n";
    if (content.substr(last, close.size()) != close)
        return std::nullopt;
    std::size_t start = open + 1;
    while (start > 1) {
        const std::size_t previous = content.rfind('\n', start - 2);
        const std::size_t from = previous == std::string_view::npos ? 0 : previous + 1;
        const std::string_view line = content.substr(from, start - 1 - from);
        if (!line.ends_with(" SCN") && !line.ends_with(" d"))
            break;
        start = from;
    }
    return Wrapped{start, last + close.size(), open + 1};
}

// How a character sets the direction of a seam: left to right (1), right to left (-1),
// a digit or a mark (0, which goes with either), or none (a space, a sign: 2).
int kindOf(QChar c)
{
    switch (c.direction()) {
    case QChar::DirL: return 1;
    case QChar::DirR:
    case QChar::DirAL: return -1;
    default: break;
    }
    if (c.isDigit() || c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining)
        return 0;
    return 2;
}

} // namespace

std::string PdfRunOrder::apply(std::string pdf, const PdfToUnicode::DrawnText& drawn)
{
    const std::optional<QtPdfFile> file = QtPdfFile::read(pdf);
    const std::optional<std::vector<QtPdfFile::TextObject>> objects = file ? file->textObjects() : std::nullopt;
    if (!objects) {
        qCWarning(lcMdfmt) << "PDF text: the pages are not as expected; their runs stay in the order drawn";
        return pdf;
    }
    PdfGlyphText glyphText(*file);
    const auto lettersOf = [&](const QtPdfFile::ShownGlyph& glyph) {
        const std::optional<std::u16string> text = glyphText.of(glyph);
        return text ? QString::fromStdU16String(*text) : QString();
    };

    // Where each glyph of objects[at] starts on its line; the run's leftmost and rightmost
    // glyph that draws a character, not a space drawn with no width (a joiner) at its edge.
    // A joiner that starts a right-to-left run, where a part of its word in another face
    // ends, stands on no glyph of its own run and is passed over too (see
    // PdfRightToLeftSpaces::joinedAtStart).
    struct Edges {
        double left = 0;
        double right = 0;
        int leftKind = 2;
        int rightKind = 2;
        double y = 0; // of its line
        double size = 0;
        // Only digits and the signs numbers are written with: MuPDF reads them in the
        // direction of the letters before them.
        bool number = true;
    };
    const auto edgesOf = [&](std::size_t at) -> std::optional<Edges> {
        const QtPdfFile::TextObject& object = (*objects)[at];
        if (object.empty() || !std::all_of(object.begin(), object.end(), [](const auto& glyph) { return glyph.placed(); }))
            return std::nullopt;
        const bool joinerFirst = PdfRightToLeftSpaces::joinedAtStart(*objects, at, lettersOf).has_value();
        std::optional<Edges> edges;
        double x = 0;
        for (std::size_t index = 0; index < object.size(); ++index) {
            x += object[index].x;
            if (index == 0 && joinerFirst)
                continue;
            const QString text = lettersOf(object[index]);
            const bool blank = text.isEmpty() || std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
            // A joiner is drawn as a space with no width, where the letter next to it stands.
            if (blank && ((index + 1 < object.size() && object[index + 1].x == 0 && object[index + 1].y == 0)
                          || (index > 0 && object[index].x == 0 && object[index].y == 0)))
                continue;
            // A mark stands on its letter, which says what the seam is.
            if (!blank && text.front().category() == QChar::Mark_NonSpacing)
                continue;
            const int kind = blank ? 2 : kindOf(text.front());
            const bool numeric = !blank && std::all_of(text.begin(), text.end(), [](QChar c) {
                switch (c.direction()) {
                case QChar::DirEN:
                case QChar::DirAN:
                case QChar::DirES:
                case QChar::DirET:
                case QChar::DirCS:
                    return true;
                default:
                    return false;
                }
            });
            if (edges)
                edges->number = edges->number && numeric;
            if (!edges) {
                edges = Edges{x, x, kind, kind, object.front().y, object.front().size, numeric};
            } else if (x < edges->left) {
                edges->left = x;
                edges->leftKind = kind;
            } else if (x > edges->right) {
                edges->right = x;
                edges->rightKind = kind;
            }
        }
        return edges;
    };
    // Whether a run goes on at the right of the one before it within one word: on its
    // line, just right of it, right-to-left letters at the seam on both sides, or a
    // number that a right-to-left word goes on in ("כ־200", "מ־72"), which MuPDF reads
    // in the direction of the letters before it. (A Latin word that a right-to-left word
    // goes on in stays where MuPDF takes it: drawn after the word's letters, MuPDF puts
    // it on a line of its own, more than a few tenths of an em back from where they end.)
    const auto withinWord = [](const Edges& left, const Edges& right) {
        const double size = std::max({left.size, right.size, 1.0});
        return std::abs(left.y - right.y) < 0.5 * size && right.left > left.right - 0.01
            && right.left - left.right < 1.5 * size && left.rightKind != 2 && right.leftKind != 2
            && (left.rightKind < 0 || (left.number && left.rightKind == 0)) && right.leftKind < 0;
    };

    // Whether the text holds a Latin run's last letters, a joiner and a right-to-left run's
    // first letters in a row (each run's glyphs drawn in the order written).
    const auto joinsInText = [&](const QtPdfFile::TextObject& latin, const QtPdfFile::TextObject& rightToLeft) {
        constexpr std::size_t reach = 3; // glyphs on each side
        const auto isLetters = [](const QString& read) {
            return !read.isEmpty() && std::none_of(read.begin(), read.end(), [](QChar c) { return c.isSpace(); });
        };
        QString before;
        for (auto glyph = latin.rbegin(); glyph != latin.rend() && std::size_t(glyph - latin.rbegin()) < reach; ++glyph) {
            const QString read = lettersOf(*glyph);
            if (!isLetters(read))
                break;
            before.prepend(read);
        }
        QString after;
        for (std::size_t glyph = 0; glyph < rightToLeft.size() && glyph < reach; ++glyph) {
            const QString read = lettersOf(rightToLeft[glyph]);
            if (!isLetters(read))
                break;
            after.append(read);
        }
        return !before.isEmpty() && !after.isEmpty()
            && (drawn.m_joinerBlocks.contains(before + QChar(0x200C) + after)
                || drawn.m_joinerBlocks.contains(before + QChar(0x200D) + after));
    };

    std::map<std::size_t, QtPdfFile::LineEdits> edits;
    for (std::size_t index = 0; index < objects->size();) {
        const QtPdfFile::TextObject& first = (*objects)[index];
        std::optional<Edges> previous = edgesOf(index);
        if (!previous) {
            ++index;
            continue;
        }
        const std::optional<QByteArray>& data = file->streamData(first.front().content);
        const std::string_view content =
            data ? std::string_view(data->constData(), std::size_t(data->size())) : std::string_view();
        const std::optional<Wrapped> wrapped = data ? wrapping(content, first) : std::nullopt;
        std::vector<Wrapped> chain;
        if (wrapped)
            chain.push_back(*wrapped);
        std::size_t end = index + 1;
        // The run next is the Latin word a joiner joins to the right-to-left run before it:
        // the last run of the chain.
        bool latinNext = false;
        for (; !chain.empty() && end < objects->size(); ++end) {
            const QtPdfFile::TextObject& run = (*objects)[end];
            std::optional<Edges> next =
                !run.empty() && run.front().content == first.front().content ? edgesOf(end) : std::nullopt;
            const std::optional<Wrapped> place = next ? wrapping(content, run) : std::nullopt;
            // A joiner drawn alone, where the run after it starts: the word goes on, in a
            // right-to-left run or from a Latin word.
            const std::optional<Edges> after = next && run.size() == 1 && next->leftKind == 2
                    && end + 1 < objects->size() && !(*objects)[end + 1].empty()
                    && (*objects)[end + 1].front().content == run.front().content
                ? edgesOf(end + 1)
                : std::nullopt;
            const bool alone = after && std::abs(after->left - next->left) < 0.01
                && std::abs(after->y - next->y) < 0.5 * std::max({after->size, next->size, 1.0});
            const bool joiner = alone && after->leftKind < 0;
            const bool fromLatin = alone && after->leftKind == 1 && previous->rightKind < 0
                && joinsInText((*objects)[end + 1], (*objects)[end - 1]);
            if (joiner || fromLatin) {
                next->leftKind = next->rightKind = previous->rightKind;
                if (previous->rightKind == 2)
                    break;
            }
            if (!place || place->start != chain.back().end || !(latinNext || withinWord(*previous, *next)))
                break;
            chain.push_back(*place);
            previous = next;
            if (latinNext) {
                ++end;
                break;
            }
            latinNext = fromLatin;
        }
        if (chain.size() > 1) {
            std::string reversed;
            for (auto run = chain.rbegin(); run != chain.rend(); ++run)
                reversed.append(content.substr(run->start, run->end - run->start));
            // What follows finds the pen as the runs left it.
            for (auto run = chain.rbegin(); run != chain.rend(); ++run) {
                if (run->stateEnd > run->start) {
                    reversed.append(content.substr(run->start, run->stateEnd - run->start));
                    break;
                }
            }
            edits[first.front().content][chain.front().start] = {chain.back().end, std::move(reversed)};
        }
        index = end;
    }
    if (edits.empty())
        return pdf;
    std::optional<std::vector<QtPdfFile::Replacement>> replacements = file->editedContents(edits);
    std::optional<std::string> rewritten = replacements ? file->withReplaced(std::move(*replacements)) : std::nullopt;
    if (!rewritten) {
        qCWarning(lcMdfmt) << "PDF text: a page's content is not as expected; its runs stay in the order drawn";
        return pdf;
    }
    return std::move(*rewritten);
}

} // namespace mdfmt
