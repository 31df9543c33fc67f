#include "pdfjoiners.h"

#include "mdfmtlog.h"
#include "pdfcmap.h"
#include "qtpdffile.h"

#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace mdfmt {

namespace {

constexpr char16_t nonJoiner = 0x200C;
constexpr char16_t joiner = 0x200D;
// How far a joiner's glyph is moved into the glyph after it.
constexpr double nudge = 0.05;
constexpr std::size_t contextGlyphs = 3;

bool isBlank(const std::u16string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' ' || c == u'\t'; });
}

bool isLetters(const std::u16string& text)
{
    return !text.empty()
        && std::none_of(text.begin(), text.end(), [](char16_t c) { return c == 0 || QChar(c).isSpace(); });
}

std::string number(double value)
{
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 5);
    return std::string(digits, written.ptr);
}

// A glyph that stands for a joiner: where it is drawn, and the glyph after it in its
// text object (whose move undoes the nudge), if any.
struct Found {
    const QtPdfFile::ShownGlyph* glyph = nullptr;
    const QtPdfFile::ShownGlyph* next = nullptr;
    char16_t character = 0;
    double moveBy = 0;
};

// A font's ToUnicode map and the font object that draws its glyphs (the descendant).
struct FontMaps {
    std::size_t cmapObject = 0;
    std::size_t descendant = 0;
    PdfCMap::Mappings mappings;
    QtPdfFile::PlainStream stream;
};

} // namespace

std::string PdfJoiners::keep(std::string pdf, const PdfToUnicode::DrawnText& text)
{
    if (text.m_joinerBlocks.isEmpty())
        return pdf;
    const auto warn = [](const char* what) {
        qCWarning(lcMdfmt) << "PDF text:" << what << "is not as expected; zero-width joiners stay out of the text";
    };
    const std::optional<QtPdfFile> file = QtPdfFile::read(pdf);
    const std::optional<std::vector<QtPdfFile::TextObject>> objects = file ? file->textObjects() : std::nullopt;
    if (!objects) {
        warn("the file");
        return pdf;
    }

    // Each font's map, read once.
    std::map<std::size_t, std::optional<FontMaps>> fonts;
    const auto mapsOf = [&](std::size_t font) -> FontMaps* {
        auto known = fonts.find(font);
        if (known == fonts.end()) {
            std::optional<FontMaps> maps;
            const std::optional<std::string_view> dictionary = file->dictionary(font);
            const std::optional<std::size_t> cmap =
                dictionary ? QtPdfFile::reference(*dictionary, "/ToUnicode ") : std::nullopt;
            const std::optional<std::size_t> descendant =
                dictionary ? QtPdfFile::reference(*dictionary, "/DescendantFonts [") : std::nullopt;
            const std::optional<QtPdfFile::PlainStream> stream = cmap ? file->plainStream(*cmap) : std::nullopt;
            std::optional<PdfCMap::Mappings> mappings = stream ? PdfCMap::read(stream->data) : std::nullopt;
            if (mappings && descendant)
                maps = FontMaps{*cmap, *descendant, std::move(*mappings), *stream};
            known = fonts.emplace(font, std::move(maps)).first;
        }
        return known->second ? &*known->second : nullptr;
    };
    const auto lettersOf = [&](const QtPdfFile::ShownGlyph& glyph) -> std::optional<std::u16string> {
        const FontMaps* maps = mapsOf(glyph.font);
        const auto entry = maps ? maps->mappings.codes.find(glyph.code) : PdfCMap::CodeMap::const_iterator();
        if (!maps || entry == maps->mappings.codes.end())
            return std::nullopt;
        return entry->second;
    };

    const QString& drawn = text.m_joinerBlocks;
    std::vector<Found> found;
    // The highest code each font draws: glyphs the ToUnicode maps leave out have codes
    // too, above those the maps name.
    std::map<std::size_t, std::size_t> highest;
    for (const QtPdfFile::TextObject& object : *objects)
        for (const QtPdfFile::ShownGlyph& glyph : object)
            highest[glyph.font] = std::max(highest[glyph.font], std::size_t(glyph.code));
    for (const QtPdfFile::TextObject& object : *objects) {
        for (std::size_t index = 1; index < object.size(); ++index) {
            const QtPdfFile::ShownGlyph& glyph = object[index];
            const std::optional<std::u16string> letters = lettersOf(glyph);
            if (!glyph.placed() || !letters || !isBlank(*letters))
                continue;
            // No advance: in a right-to-left run it stands where the glyph before it
            // does, in a left-to-right one the glyph after it stands where it does.
            const QtPdfFile::ShownGlyph* next = index + 1 < object.size() ? &object[index + 1] : nullptr;
            const bool rightToLeft = glyph.x == 0 && glyph.y == 0;
            const bool leftToRight = next && next->placed() && next->x == 0 && next->y == 0;
            if (!rightToLeft && !leftToRight)
                continue;
            QString before;
            for (std::size_t other = index; other > 0 && index - other < contextGlyphs; --other) {
                const std::optional<std::u16string> text = lettersOf(object[other - 1]);
                if (!text || !isLetters(*text))
                    break;
                before.prepend(QString::fromStdU16String(*text));
            }
            QString after;
            for (std::size_t other = index + 1; other < object.size() && other - index <= contextGlyphs; ++other) {
                const std::optional<std::u16string> text = lettersOf(object[other]);
                if (!text || !isLetters(*text))
                    break;
                after.append(QString::fromStdU16String(*text));
            }
            if (before.isEmpty() || after.isEmpty())
                continue;
            const bool asNonJoiner = drawn.contains(before + QChar(nonJoiner) + after);
            const bool asJoiner = drawn.contains(before + QChar(joiner) + after);
            if (asNonJoiner == asJoiner)
                continue;
            found.push_back({&glyph, next && next->placed() ? next : nullptr, asNonJoiner ? nonJoiner : joiner,
                             rightToLeft ? -nudge : nudge});
        }
    }
    if (found.empty())
        return pdf;

    // Each font gets a code for each of the two it draws: the next after its glyphs, the
    // glyph the space's, no width.
    struct NewCodes {
        std::map<char16_t, char16_t> codeOf; // character to code
        char16_t blank = 0; // the code of the space glyph they are drawn with
        bool consistent = true;
    };
    std::map<std::size_t, NewCodes> added;
    for (const Found& each : found) {
        NewCodes& codes = added[each.glyph->font];
        if (codes.codeOf.empty())
            codes.blank = each.glyph->code;
        codes.consistent = codes.consistent && codes.blank == each.glyph->code;
        codes.codeOf.emplace(each.character, 0);
    }
    std::vector<QtPdfFile::Replacement> replacements;
    std::vector<std::string> newObjects;
    for (auto& [font, codes] : added) {
        FontMaps* maps = mapsOf(font);
        const std::optional<std::string_view> descendant = maps ? file->dictionary(maps->descendant) : std::nullopt;
        const auto descendantRange = maps ? file->objectRange(maps->descendant) : std::nullopt;
        // The font draws its codes as the glyphs of the same numbers, or through a map of
        // codes to glyphs an earlier step wrote ("/CIDToGIDMap 40 0 R"), which grows.
        constexpr std::string_view mapKey = "/CIDToGIDMap ";
        const std::size_t mapAt = descendant ? descendant->find(mapKey) : std::string_view::npos;
        const std::size_t mapEnd = mapAt == std::string_view::npos ? mapAt : descendant->find('\n', mapAt);
        const std::optional<std::size_t> mapStream =
            mapAt == std::string_view::npos ? std::nullopt : QtPdfFile::reference(*descendant, mapKey);
        const std::optional<QtPdfFile::PlainStream> oldMap = mapStream ? file->plainStream(*mapStream) : std::nullopt;
        const bool identity = mapAt != std::string_view::npos && descendant->substr(mapAt).starts_with("/CIDToGIDMap /Identity");
        if (!codes.consistent || mapEnd == std::string_view::npos || (!identity && !oldMap) || !descendantRange
            || maps->mappings.codes.empty()) {
            warn("a font");
            codes.codeOf.clear();
            continue;
        }
        // The first code no glyph of the font has: above every code it draws and every code
        // its map names.
        std::size_t first = std::max(std::size_t(maps->mappings.codes.rbegin()->first), highest[font]) + 1;
        if (oldMap)
            first = std::max(first, oldMap->data.size() / 2);
        if (first + codes.codeOf.size() > 0xFFFF) {
            codes.codeOf.clear();
            continue;
        }
        char16_t code = char16_t(first);
        for (auto& [character, assigned] : codes.codeOf) {
            assigned = code++;
            maps->mappings.codes[assigned] = std::u16string(1, character);
        }
        // Which glyph each code draws: the same one for the old codes, the space's for
        // the new.
        const auto glyphOf = [&](std::size_t cid) -> std::size_t {
            if (!oldMap)
                return cid;
            if (2 * cid + 1 >= oldMap->data.size())
                return 0;
            return (std::size_t(std::uint8_t(oldMap->data[2 * cid])) << 8) | std::uint8_t(oldMap->data[2 * cid + 1]);
        };
        std::string gids;
        for (std::size_t cid = 0; cid < std::size_t(code); ++cid) {
            const std::size_t gid = cid < first ? glyphOf(cid) : glyphOf(codes.blank);
            gids += char((gid >> 8) & 0xFF);
            gids += char(gid & 0xFF);
        }
        const std::size_t mapObject = file->objectCount() + newObjects.size();
        newObjects.push_back(std::to_string(mapObject) + " 0 obj\n<< /Length " + std::to_string(gids.size())
                             + " >>\nstream\n" + gids + "\nendstream\nendobj\n");
        std::string widths;
        widths += std::to_string(first) + " [";
        for (std::size_t index = 0; index < codes.codeOf.size(); ++index)
            widths += index == 0 ? "0" : " 0";
        widths += ']';
        std::string dictionary(*descendant);
        dictionary.replace(mapAt, mapEnd - mapAt, "/CIDToGIDMap " + std::to_string(mapObject) + " 0 R");
        const std::size_t widthsAt = dictionary.find("/W [");
        if (widthsAt != std::string::npos) {
            // The array's closing bracket: the first that closes more than it opened.
            int depth = 0;
            std::size_t close = widthsAt + 3;
            for (; close < dictionary.size(); ++close) {
                if (dictionary[close] == '[')
                    ++depth;
                else if (dictionary[close] == ']' && --depth == 0)
                    break;
            }
            if (close == dictionary.size()) {
                newObjects.pop_back();
                codes.codeOf.clear();
                warn("a font's widths");
                continue;
            }
            dictionary.insert(close, widths + "\n");
        } else {
            const std::size_t end = dictionary.rfind(">>");
            if (end == std::string::npos) {
                newObjects.pop_back();
                codes.codeOf.clear();
                continue;
            }
            dictionary.insert(end, "/W [" + widths + "]\n");
        }
        replacements.push_back({descendantRange->first, descendantRange->second,
                                std::to_string(maps->descendant) + " 0 obj\n" + dictionary + "endobj\n"});
        const std::string cmap = PdfCMap::rewritten(maps->stream.data, maps->mappings);
        replacements.push_back({maps->stream.start, maps->stream.end,
                                std::to_string(maps->cmapObject) + " 0 obj\n<< /Length " + std::to_string(cmap.size())
                                    + " >>\nstream\n" + cmap + "\nendstream\nendobj\n"});
    }

    // The pages: each such glyph drawn with its new code and nudged, the glyph after it
    // where it was.
    std::map<std::size_t, std::map<std::size_t, std::pair<std::size_t, std::string>>> lines; // content, start
    for (const Found& each : found) {
        const auto codes = added.find(each.glyph->font);
        const auto code = codes->second.codeOf.find(each.character);
        if (code == codes->second.codeOf.end())
            continue;
        std::string line = number(each.glyph->x + each.moveBy) + ' ' + number(each.glyph->y) + " Td <";
        PdfCMap::appendHex(line, code->second);
        line += "> Tj";
        auto& page = lines[each.glyph->content];
        page[each.glyph->lineStart] = {each.glyph->lineEnd, line};
        if (each.next) {
            std::string nextLine = number(each.next->x - each.moveBy) + ' ' + number(each.next->y) + " Td <";
            PdfCMap::appendHex(nextLine, each.next->code);
            nextLine += "> Tj";
            page[each.next->lineStart] = {each.next->lineEnd, nextLine};
        }
    }
    for (const auto& [content, edits] : lines) {
        const std::optional<QByteArray> data = file->streamData(content);
        const auto range = file->streamObjectRange(content);
        if (!data || !range) {
            warn("a page's content");
            return pdf;
        }
        const std::string_view old(data->constData(), std::size_t(data->size()));
        std::string written;
        written.reserve(old.size() + edits.size() * 8);
        std::size_t at = 0;
        for (const auto& [start, edit] : edits) {
            if (start < at || edit.first > old.size()) {
                warn("a page's content");
                return pdf;
            }
            written.append(old.substr(at, start - at));
            written += edit.second;
            at = edit.first;
        }
        written.append(old.substr(at));
        replacements.push_back({range->first, range->second, QtPdfFile::compressedStreamObject(content, written)});
    }
    if (lines.empty())
        return pdf;
    std::optional<std::string> rewritten = file->withReplaced(std::move(replacements), newObjects);
    if (!rewritten) {
        warn("the cross-reference table");
        return pdf;
    }
    return std::move(*rewritten);
}

} // namespace mdfmt
