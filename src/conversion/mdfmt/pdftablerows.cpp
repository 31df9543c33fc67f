#include "pdftablerows.h"

#include "mdfmtlog.h"
#include "pdfcmap.h"
#include "pdffonttext.h"
#include "qtpdffile.h"

#include <QChar>
#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>

namespace mdfmt {

namespace {

// How far a glyph may stand outside its cell's text and still be the cell's (layout
// units): lines stand within their block, marks a little above or below.
constexpr double cellSlack = 3.0;
// A gap wider than this, in ems of the glyph's size, between two glyphs of a line is a
// space, as poppler takes it.
constexpr double wordGap = 0.1;

// A glyph where it stands on the page: its left edge and baseline in layout units (the
// page's text matrix turns y downwards), how far it reaches, and what it reads as.
struct Placed {
    double x = 0;
    double y = 0;
    double right = 0;
    double size = 0;
    std::u16string text;
};

bool isRightToLeft(char16_t unit)
{
    const QChar::Direction direction = QChar(unit).direction();
    return direction == QChar::DirR || direction == QChar::DirAL;
}

// A cell's glyphs as one text: its lines from the top (from the bottom where the page
// reads from the right, which takes a line's last glyphs first), each line's glyphs in
// the order they stand from the left, a space where two stand apart.
std::u16string cellText(std::vector<Placed> glyphs, bool fromTheRight)
{
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const Placed& a, const Placed& b) { return a.y < b.y; });
    std::vector<std::u16string> lines;
    for (std::size_t first = 0; first < glyphs.size();) {
        std::size_t end = first + 1;
        while (end < glyphs.size() && glyphs[end].y - glyphs[first].y < 0.5 * std::max(glyphs[first].size, 1.0))
            ++end;
        std::vector<Placed> line(glyphs.begin() + std::ptrdiff_t(first), glyphs.begin() + std::ptrdiff_t(end));
        std::stable_sort(line.begin(), line.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
        // Spaces are where glyphs stand apart: a blank glyph may stand anywhere (one drawn
        // invisibly at a run's end, for readers that take glyphs as drawn).
        std::erase_if(line, [](const Placed& glyph) {
            return std::all_of(glyph.text.begin(), glyph.text.end(), [](char16_t unit) { return QChar(unit).isSpace(); });
        });
        std::u16string text;
        for (std::size_t index = 0; index < line.size(); ++index) {
            if (index > 0 && line[index].x - line[index - 1].right > wordGap * line[index].size && !text.empty()
                && text.back() != u' ')
                text += u' ';
            text += line[index].text;
        }
        lines.push_back(std::move(text));
        first = end;
    }
    if (fromTheRight)
        std::reverse(lines.begin(), lines.end());
    std::u16string all;
    for (const std::u16string& line : lines) {
        if (!all.empty() && all.back() != u' ' && !line.empty() && line.front() != u' ')
            all += u' ';
        all += line;
    }
    return all;
}


// Which way a cell's text runs: against the page's direction (1), with it (2), neither
// (signs and emoji alone: 0).
int runOf(const std::u16string& text, bool fromTheRight)
{
    bool rightToLeft = false;
    bool leftToRight = false;
    for (const char16_t unit : text) {
        rightToLeft = rightToLeft || isRightToLeft(unit);
        leftToRight = leftToRight || QChar(unit).direction() == QChar::DirL || QChar(unit).isDigit();
    }
    if (rightToLeft == leftToRight)
        return rightToLeft ? 2 : 0;
    return rightToLeft != fromTheRight ? 1 : 2;
}

// A row's text from its cells' (in reading order) as poppler is to take it: it reads a
// line from its start in the page's direction, and the runs against that direction
// (maximal runs of their letters with the signs and spaces between) each the other way.
// Cells are laid down from the start of the page's direction, and each run of cells
// against it (with the cells of signs after them) is laid down the other way, so that
// both turns give the cells in reading order.
std::u16string rowText(const std::vector<std::u16string>& cells, bool fromTheRight)
{
    std::vector<std::vector<std::size_t>> units;
    bool against = false;
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        const int run = runOf(cells[cell], fromTheRight);
        if (run == 1 || (run == 0 && against)) {
            if (!against)
                units.emplace_back();
            units.back().push_back(cell);
            against = true;
        } else {
            units.push_back({cell});
            against = false;
        }
    }
    // Laid down from the left: a page read from the right takes its units from the end.
    if (fromTheRight)
        std::reverse(units.begin(), units.end());
    for (auto& unit : units)
        if (unit.size() > 1 && !fromTheRight)
            std::reverse(unit.begin(), unit.end());
    std::u16string text;
    for (const auto& unit : units)
        for (const std::size_t cell : unit) {
            if (!text.empty())
                text += u' ';
            text += cells[cell];
        }
    return text;
}

} // namespace

std::string PdfTableRows::mark(std::string pdf, const std::vector<Row>& rows)
{
    if (rows.empty())
        return pdf;
    const std::optional<QtPdfFile> file = QtPdfFile::read(pdf);
    const std::optional<std::vector<std::size_t>> pages = file ? file->pageList() : std::nullopt;
    if (!pages) {
        qCWarning(lcMdfmt) << "PDF text: the file is not as expected; tables are read as they stand";
        return pdf;
    }
    PdfFontTexts fonts(*file);

    std::map<int, std::vector<const Row*>> byPage;
    for (const Row& row : rows)
        byPage[row.page].push_back(&row);

    std::map<std::size_t, QtPdfFile::LineEdits> edits;
    for (const auto& [page, pageRows] : byPage) {
        if (page < 0 || std::size_t(page) >= pages->size())
            continue;
        const std::size_t pageObject = (*pages)[std::size_t(page)];
        const std::optional<std::string_view> dictionary = file->dictionary(pageObject);
        const std::optional<std::size_t> contents = dictionary ? QtPdfFile::reference(*dictionary, "/Contents ") : std::nullopt;
        const std::optional<std::vector<QtPdfFile::TextObject>> objects =
            contents ? file->pageTextObjects(pageObject) : std::nullopt;
        if (!objects)
            continue;
        const std::optional<QByteArray>& data = file->streamData(*contents);
        if (!data)
            continue;
        const std::string_view content(data->constData(), std::size_t(data->size()));

        // Every glyph of the page where it stands; the page reads from the right when it
        // holds more right-to-left letters than left-to-right ones (as poppler decides).
        std::vector<std::vector<Placed>> placed(objects->size());
        std::vector<bool> readable(objects->size(), true);
        long direction = 0;
        for (std::size_t index = 0; index < objects->size(); ++index) {
            double x = 0;
            double y = 0;
            for (const QtPdfFile::ShownGlyph& glyph : (*objects)[index]) {
                const PdfFontText* font = fonts.of(glyph.font);
                const auto code = font ? font->codes.find(glyph.code) : PdfCMap::CodeMap::const_iterator();
                if (!glyph.placed() || !font || code == font->codes.end()) {
                    readable[index] = false;
                    break;
                }
                x += glyph.x;
                y += glyph.y;
                const double advance = font->width(glyph.code) * glyph.size / 1000;
                placed[index].push_back({x, -y, x + advance, glyph.size, code->second});
                for (const char16_t unit : code->second)
                    direction += isRightToLeft(unit) ? -1 : QChar(unit).direction() == QChar::DirL ? 1 : 0;
            }
        }
        const bool fromTheRight = direction < 0;

        for (const Row* row : pageRows) {
            if (row->cells.empty())
                continue;
            const auto cellOf = [&](const Placed& glyph) -> std::optional<std::size_t> {
                for (std::size_t cell = 0; cell < row->cells.size(); ++cell)
                    if (row->cells[cell].adjusted(-cellSlack, -cellSlack, cellSlack, cellSlack).contains(QPointF(glyph.x, glyph.y)))
                        return cell;
                return std::nullopt;
            };
            // The row's text objects: each wholly in one of its cells, and drawn one after
            // the other, nothing else drawn between them.
            std::vector<std::vector<Placed>> cells(row->cells.size());
            std::vector<std::size_t> own;
            bool whole = true;
            for (std::size_t index = 0; index < objects->size() && whole; ++index) {
                if (placed[index].empty() || !cellOf(placed[index].front()))
                    continue;
                const std::optional<std::size_t> cell = cellOf(placed[index].front());
                whole = readable[index] && std::all_of(placed[index].begin(), placed[index].end(),
                                                       [&](const Placed& glyph) { return cellOf(glyph) == cell; });
                own.push_back(index);
                cells[*cell].insert(cells[*cell].end(), placed[index].begin(), placed[index].end());
            }
            for (std::size_t index = own.empty() ? 0 : own.front(); whole && !own.empty() && index <= own.back(); ++index)
                whole = placed[index].empty() || std::find(own.begin(), own.end(), index) != own.end();
            if (!whole || own.empty())
                continue;
            const std::size_t end = own.back();
            const std::size_t firstObject = own.front();
            const std::size_t begin = content.rfind("\nBT\n", (*objects)[firstObject].front().lineStart);
            const std::size_t close = content.find("\nET\n", (*objects)[end].back().lineEnd);
            if (begin == std::string_view::npos || close == std::string_view::npos)
                continue;
            // A span inside would end this one: poppler keeps one at a time.
            const std::string_view inside = content.substr(begin, close - begin);
            if (inside.find(" BDC") != std::string_view::npos || inside.find("BMC") != std::string_view::npos)
                continue;

            // The cells in the order they are read, their texts as the glyphs stand.
            std::vector<std::size_t> order(row->cells.size());
            for (std::size_t cell = 0; cell < order.size(); ++cell)
                order[cell] = cell;
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return (row->cells[a].left() < row->cells[b].left()) != row->rightToLeft;
            });
            std::vector<std::u16string> read;
            for (const std::size_t cell : order)
                if (std::u16string own = cellText(cells[cell], fromTheRight); !own.empty())
                    read.push_back(std::move(own));
            const std::u16string text = rowText(read, fromTheRight);
            if (text.empty())
                continue;
            QtPdfFile::LineEdits& pageEdits = edits[*contents];
            pageEdits[begin + 1] = {begin + 3, "/Span << /ActualText " + actualTextOperand(text) + " >> BDC\nBT"};
            pageEdits[close + 1] = {close + 3, "ET\nEMC"};
        }
    }
    if (edits.empty())
        return pdf;
    std::optional<std::vector<QtPdfFile::Replacement>> replacements = file->editedContents(edits);
    std::optional<std::string> rewritten = replacements ? file->withReplaced(std::move(*replacements), {}) : std::nullopt;
    if (!rewritten) {
        qCWarning(lcMdfmt) << "PDF text: a page's content is not as expected; tables are read as they stand";
        return pdf;
    }
    return std::move(*rewritten);
}

} // namespace mdfmt
