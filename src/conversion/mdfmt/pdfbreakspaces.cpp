/*
 * Takes blank glyphs without an advance out of page contents where the letters around them match a
 * zero-width space in the drawn text. The glyphs of each content stream are first listed with
 * their positions and letters, then every blank is tested by geometry and by its neighbours. Edits
 * to the glyph lines are collected by content stream and applied together at the end, so line
 * offsets keep referring to the file as read. Where the file cannot be read or rewritten, the
 * input bytes come back with a warning.
 */
#include "pdfbreakspaces.h"

#include "mdfmtlog.h"
#include "pdfcmap.h"
#include "pdfglyphtext.h"
#include "qtpdffile.h"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace mdfmt {

namespace {

constexpr char16_t zeroWidthSpaceCharacter = 0x200B;
constexpr std::size_t breakContextGlyphs = 3;

std::string moveNumber(double value)
{
    char digits[32];
    // The decimal mark is a point in every locale, as PDF needs, and no terminator is written:
    // 12.5 becomes 12.50000.
    const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 5);
    return std::string(digits, written.ptr);
}

// A glyph of a page with where it stands from its text object's line start and what its
// font's map reads it as.
struct PlacedGlyph {
    // Points into the text objects read by drop(), which must outlive it.
    const QtPdfFile::ShownGlyph* glyph = nullptr;
    bool firstOfObject = false;
    double x = 0;
    double y = 0;
    std::optional<std::u16string> letters;
};

bool isBlankGlyph(const std::optional<std::u16string>& text)
{
    return text && !text->empty()
        && std::all_of(text->begin(), text->end(), [](char16_t c) { return c == u' ' || c == u'\t'; });
}

bool isLetterGlyph(const std::optional<std::u16string>& text)
{
    // A glyph without text, or with a null or whitespace in it, ends the context being gathered.
    return text && !text->empty()
        && std::none_of(text->begin(), text->end(), [](char16_t c) { return c == 0 || QChar(c).isSpace(); });
}

} // namespace

std::string PdfBreakSpaces::drop(std::string pdf, const PdfToUnicode::DrawnText& text)
{
    if (text.m_breakBlocks.isEmpty())
        return pdf;
    const auto warn = [](const char* what) {
        qCWarning(lcMdfmt) << "PDF text:" << what << "is not as expected; zero-width spaces stay in the text";
    };
    const std::optional<QtPdfFile> file = QtPdfFile::read(pdf);
    const std::optional<std::vector<QtPdfFile::TextObject>> objects = file ? file->textObjects() : std::nullopt;
    if (!objects) {
        warn("the file");
        return pdf;
    }
    PdfGlyphText glyphText(*file);
    const auto lettersOf = [&](const QtPdfFile::ShownGlyph& glyph) { return glyphText.of(glyph); };

    // The glyphs of each page's content in the order drawn.
    std::map<std::size_t, std::vector<PlacedGlyph>> pages;
    for (const QtPdfFile::TextObject& object : *objects) {
        double x = 0;
        double y = 0;
        for (std::size_t index = 0; index < object.size(); ++index) {
            const QtPdfFile::ShownGlyph& glyph = object[index];
            // Each glyph's move is relative to the one before, so the position is the running sum.
            x += glyph.x;
            y += glyph.y;
            pages[glyph.content].push_back({&glyph, index == 0, x, y, lettersOf(glyph)});
        }
    }

    const QString& drawn = text.m_breakBlocks;
    // Each page's lines to rewrite: start, end and the new line.
    std::map<std::size_t, QtPdfFile::LineEdits> lines;
    for (const auto& [content, glyphs] : pages) {
        // A blank needs a glyph on both sides; writing index + 1 also keeps an empty list from
        // wrapping below zero.
        for (std::size_t index = 1; index + 1 < glyphs.size(); ++index) {
            const PlacedGlyph& blank = glyphs[index];
            const PlacedGlyph& next = glyphs[index + 1];
            // No advance: the glyph after it stands where it does.
            if (!blank.glyph->placed() || !next.glyph->placed() || !isBlankGlyph(blank.letters)
                || std::abs(next.x - blank.x) > 1e-6 || std::abs(next.y - blank.y) > 1e-6)
                continue;
            QString before;
            // For a blank at 5 this reads glyphs 4, 3 and 2, prepending each to keep drawing
            // order, and stops early at a non-letter.
            for (std::size_t other = index; other > 0 && index - other < breakContextGlyphs; --other) {
                if (!isLetterGlyph(glyphs[other - 1].letters))
                    break;
                before.prepend(QString::fromStdU16String(*glyphs[other - 1].letters));
            }
            QString after;
            for (std::size_t other = index + 1; other < glyphs.size() && other - index <= breakContextGlyphs; ++other) {
                if (!isLetterGlyph(glyphs[other].letters))
                    break;
                after.append(QString::fromStdU16String(*glyphs[other].letters));
            }
            // The letters tell a zero-width space from another blank that happens to have no
            // advance. Since the next glyph must be a letter, it is never itself a blank to be
            // removed, so the two edits below cannot clash.
            if (before.isEmpty() || after.isEmpty() || !drawn.contains(before + QChar(zeroWidthSpaceCharacter) + after))
                continue;
            auto& edits = lines[content];
            edits[blank.glyph->lineStart] = {blank.glyph->lineEnd, std::string()};
            // The glyph after it in the same text object moves from where the blank one was
            // drawn from.
            if (!next.firstOfObject) {
                // Dropping the blank's line drops its move too, so both moves are added: 12 and
                // then 0 become one move of 12, and later glyphs stay put.
                std::string line = moveNumber(blank.glyph->x + next.glyph->x) + ' ' + moveNumber(blank.glyph->y + next.glyph->y)
                    + " Td <";
                PdfCMap::appendHex(line, next.glyph->code);
                line += "> Tj";
                edits[next.glyph->lineStart] = {next.glyph->lineEnd, line};
            }
        }
    }
    if (lines.empty())
        return pdf;

    std::optional<std::vector<QtPdfFile::Replacement>> replacements = file->editedContents(lines);
    if (!replacements) {
        warn("a page's content");
        return pdf;
    }
    std::optional<std::string> rewritten = file->withReplaced(std::move(*replacements), {});
    if (!rewritten) {
        warn("the cross-reference table");
        return pdf;
    }
    return std::move(*rewritten);
}

} // namespace mdfmt
