#include "pdfemojitext.h"

#include "mdfmtlog.h"
#include "pdfcmap.h"
#include "qtpdffile.h"
#include "truetypecomposites.h"
#include "truetypetables.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace mdfmt {

namespace {

// The characters of a text, each whole (a surrogate pair stays together).
std::vector<std::u16string> charactersOf(const std::u16string& text)
{
    std::vector<std::u16string> characters;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length =
            QChar::isHighSurrogate(text[at]) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1]) ? 2 : 1;
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

// The dictionary of an object without a stream, with each of `edits` (text found, text
// put there) made once; nothing when one is not found.
std::optional<std::string> edited(std::string_view dictionary,
                                  const std::vector<std::pair<std::string_view, std::string>>& edits)
{
    std::string text(dictionary);
    for (const auto& [found, put] : edits) {
        const std::size_t at = text.find(found);
        if (at == std::string::npos)
            return std::nullopt;
        text.replace(at, found.size(), put);
    }
    return text;
}

// The font program with its glyphs but the first (.notdef) and those from `count` on
// given the advance, and those of `own` their own advances (in thousandths of an em).
std::optional<std::string> withAdvance(std::optional<std::string> program, std::uint32_t count, int advance,
                                       const std::map<std::size_t, int>& own)
{
    using T = TrueTypeTables;
    std::optional<T> font = program ? T::read(*program) : std::nullopt;
    const std::string* head = font ? font->table("head") : nullptr;
    std::string* hhea = font ? font->table("hhea") : nullptr;
    std::string* hmtx = font ? font->table("hmtx") : nullptr;
    if (!head || !hhea || !hmtx || head->size() < 54 || hhea->size() < 36)
        return std::nullopt;
    const std::uint32_t unitsPerEm = T::read16(*head, 18);
    const std::size_t metrics = T::read16(*hhea, 34);
    if (4 * metrics > hmtx->size())
        return std::nullopt;
    const auto units = [&](int thousandths) { return std::uint32_t(std::lround(double(thousandths) * unitsPerEm / 1000)); };
    for (std::size_t glyph = 1; glyph < std::min<std::size_t>(count, metrics); ++glyph)
        T::write16(*hmtx, 4 * glyph, units(advance));
    for (const auto& [glyph, width] : own) {
        if (glyph >= metrics)
            return std::nullopt;
        T::write16(*hmtx, 4 * glyph, units(width));
    }
    T::write16(*hhea, 10, std::max(units(advance), T::read16(*hhea, 10)));
    return font->written();
}

// The text objects of the pages whose resources name the font; nothing when a page is
// not as Qt writes it. Reading only those spares a long file's other pages.
std::optional<std::vector<QtPdfFile::TextObject>> textObjectsWith(const QtPdfFile& file, std::size_t font)
{
    const std::optional<std::vector<std::size_t>> pages = file.pageList();
    if (!pages)
        return std::nullopt;
    const std::string named = " " + std::to_string(font) + " 0 R";
    std::vector<QtPdfFile::TextObject> objects;
    for (const std::size_t page : *pages) {
        const std::optional<std::string_view> dictionary = file.dictionary(page);
        const std::optional<std::size_t> resources =
            dictionary ? QtPdfFile::reference(*dictionary, "/Resources ") : std::nullopt;
        const std::optional<std::string_view> listed = resources ? file.dictionary(*resources) : std::nullopt;
        if (!listed)
            return std::nullopt;
        if (listed->find(named) == std::string_view::npos)
            continue;
        std::optional<std::vector<QtPdfFile::TextObject>> shown = file.pageTextObjects(page);
        if (!shown)
            return std::nullopt;
        std::move(shown->begin(), shown->end(), std::back_inserter(objects));
    }
    return objects;
}

std::string wholeObject(std::size_t number, const std::string& dictionary)
{
    return std::to_string(number) + " 0 obj\n" + dictionary + "endobj\n";
}

// How the colour face's codes reach the glyphs of its program: each the glyph of its own
// number, as Qt writes the face, or through a map of codes to glyphs that an earlier step
// wrote when it gave the face codes of its own (PdfJoiners ends a run of emoji that MuPDF
// would join to the right-to-left word drawn after it with a space, which this face,
// having none, draws as the emoji's glyph, invisibly); and the widths an array gives
// such codes, as written.
struct FaceCodes {
    std::optional<std::size_t> mapObject;
    std::optional<QtPdfFile::PlainStream> map; // two bytes a code
    std::optional<std::pair<std::size_t, std::size_t>> widthArray;
    std::map<std::size_t, std::string_view> widths;

    std::size_t glyph(std::size_t code) const
    {
        if (!map)
            return code;
        if (2 * code + 1 >= map->data.size())
            return 0;
        return std::size_t(std::uint8_t(map->data[2 * code])) << 8 | std::uint8_t(map->data[2 * code + 1]);
    }
    // Whether another code draws that code's glyph too (through the map of glyphs).
    bool glyphShared(std::size_t code) const
    {
        if (!map)
            return false;
        const std::size_t drawn = glyph(code);
        for (std::size_t other = 0; 2 * other + 1 < map->data.size(); ++other)
            if (other != code && glyph(other) == drawn)
                return true;
        return false;
    }
    // The first code past every code the face has: those its text map names, its map of
    // glyphs reaches and its widths name.
    std::size_t end(const PdfCMap::CodeMap& texts, std::size_t glyphCount) const
    {
        std::size_t first = glyphCount;
        if (!texts.empty())
            first = std::max(first, std::size_t(texts.rbegin()->first) + 1);
        if (map)
            first = std::max(first, map->data.size() / 2);
        if (!widths.empty())
            first = std::max(first, widths.rbegin()->first + 1);
        return first;
    }
};

std::optional<FaceCodes> faceCodes(const QtPdfFile& file, std::string_view cidFont)
{
    FaceCodes codes;
    constexpr std::string_view mapKey = "/CIDToGIDMap ";
    codes.mapObject = QtPdfFile::reference(cidFont, mapKey);
    if (codes.mapObject) {
        codes.map = file.plainStream(*codes.mapObject);
        if (!codes.map || codes.map->data.size() % 2 != 0)
            return std::nullopt;
    } else if (cidFont.find("/CIDToGIDMap /Identity\n") == std::string_view::npos) {
        return std::nullopt;
    }
    codes.widthArray = QtPdfFile::widthArray(cidFont);
    if (codes.widthArray) {
        auto widths = QtPdfFile::widths(
            cidFont.substr(codes.widthArray->first, codes.widthArray->second - codes.widthArray->first));
        if (!widths)
            return std::nullopt;
        codes.widths = std::move(*widths);
    } else if (cidFont.find("/W ") != std::string_view::npos) {
        return std::nullopt;
    }
    return codes;
}

} // namespace

std::string PdfEmojiText::apply(std::string pdf, std::string_view postScriptName, int advance, int ascent, int descent)
{
    const std::optional<QtPdfFile> file = QtPdfFile::read(pdf);
    if (!file)
        return pdf;
    const std::string baseFont = "/BaseFont /" + std::string(postScriptName) + "\n";
    std::vector<QtPdfFile::Replacement> replacements;
    std::map<std::size_t, QtPdfFile::LineEdits> lineEdits;
    std::vector<std::string> newObjects;
    const auto leftAsWritten = [](const char* what) {
        qCWarning(lcMdfmt) << "PDF emoji:" << what << "is not as expected; the emoji keep the text Qt gave them";
    };
    for (std::size_t font = 1; font < file->objectCount(); ++font) {
        const std::optional<std::string_view> type0 = file->dictionary(font);
        if (!type0 || type0->find("/Subtype /Type0") == std::string_view::npos
            || type0->find(baseFont) == std::string_view::npos)
            continue;
        const std::optional<std::size_t> descendant = QtPdfFile::reference(*type0, "/DescendantFonts [");
        const std::optional<std::string_view> cidFont = descendant ? file->dictionary(*descendant) : std::nullopt;
        const auto cidRange = descendant ? file->objectRange(*descendant) : std::nullopt;
        const std::optional<std::size_t> descriptor =
            cidFont ? QtPdfFile::reference(*cidFont, "/FontDescriptor ") : std::nullopt;
        const std::optional<std::string_view> described = descriptor ? file->dictionary(*descriptor) : std::nullopt;
        const auto describedRange = descriptor ? file->objectRange(*descriptor) : std::nullopt;
        const std::optional<std::size_t> cmap = QtPdfFile::reference(*type0, "/ToUnicode ");
        const std::optional<QtPdfFile::PlainStream> stream = cmap ? file->plainStream(*cmap) : std::nullopt;
        std::optional<PdfCMap::Mappings> mappings = stream ? PdfCMap::read(stream->data) : std::nullopt;
        // Qt writes the face's glyphs all as wide, with a default width alone; codes an
        // earlier step added have widths of their own.
        const std::optional<FaceCodes> codes = cidFont ? faceCodes(*file, *cidFont) : std::nullopt;
        if (!cidRange || !describedRange || !mappings || !codes || cidFont->find("/DW ") == std::string_view::npos) {
            leftAsWritten("the colour face's font");
            continue;
        }

        const std::optional<std::size_t> program = file->fontProgram(font);
        const std::optional<QByteArray> programData = program ? file->streamData(*program) : std::nullopt;
        const auto programRange = program ? file->streamObjectRange(*program) : std::nullopt;
        const std::string_view programBytes =
            programData ? std::string_view(programData->constData(), std::size_t(programData->size()))
                        : std::string_view();
        const std::optional<TrueTypeComposites::Metrics> metrics = TrueTypeComposites::metrics(programBytes);
        const auto hasGlyph = [&](const auto& entry) { return codes->glyph(entry.first) < metrics->glyphCount; };
        if (!programRange || !metrics || metrics->glyphCount == 0
            || !std::all_of(mappings->codes.begin(), mappings->codes.end(), hasGlyph)
            || codes->end(mappings->codes, metrics->glyphCount) >= 0xFFFF) {
            leftAsWritten("the colour face's font program");
            continue;
        }

        // Codes whose text MuPDF cannot read: their characters after the first go to
        // codes of their own, past every code the face has, each drawing a glyph added
        // after the program's last that draws nothing. One such code takes no room, and
        // serves every glyph shown with that character after it (a skin tone, a flag's
        // second letter). Poppler takes codes shown at one place as a glyph drawn twice
        // and reads them apart, after the next letter: two or more (a joined sequence, a
        // keycap's, a flag of tags) are codes of that glyph alone, which share its
        // advance with it, each taking an equal part.
        const auto firstAdded = char16_t(codes->end(mappings->codes, metrics->glyphCount));
        char16_t next = firstAdded;
        std::map<std::u16string, char16_t> codeFor;
        std::map<char16_t, std::u16string> partText; // by code, that of a glyph's own codes
        std::map<char16_t, int> partWidth; // by code, the part of the advance of a glyph and its codes
        std::map<char16_t, std::u16string> shownAfter; // by code, the codes shown after it
        for (auto& [code, text] : mappings->codes) {
            const std::vector<std::u16string> characters = charactersOf(text);
            const bool beyondFirstPlane =
                std::any_of(text.begin(), text.end(), [](char16_t unit) { return QChar::isSurrogate(unit); });
            if (characters.size() < 2 || !beyondFirstPlane)
                continue;
            const std::size_t parts = characters.size();
            // A code an earlier step gave a width of its own keeps it, and a glyph that
            // another code draws too its advance.
            if (parts > 2 && !codes->widths.contains(code) && !codes->glyphShared(code)) {
                if (std::size_t(0xFFFF - next) < parts - 1)
                    continue;
                std::u16string after;
                for (std::size_t index = 1; index < parts; ++index) {
                    partText.emplace(next, characters[index]);
                    after += next++;
                }
                const auto part = [&](std::size_t index) {
                    return int((index + 1) * std::size_t(advance) / parts - index * std::size_t(advance) / parts);
                };
                partWidth.emplace(code, part(0));
                for (std::size_t index = 1; index < parts; ++index)
                    partWidth.emplace(after[index - 1], part(index));
                shownAfter.emplace(code, after);
                continue;
            }
            std::u16string after;
            for (std::size_t index = 1; index < characters.size(); ++index) {
                auto known = codeFor.find(characters[index]);
                if (known == codeFor.end()) {
                    if (next == 0xFFFF)
                        break;
                    known = codeFor.emplace(characters[index], next++).first;
                }
                after += known->second;
            }
            if (after.size() == characters.size() - 1)
                shownAfter.emplace(code, after);
        }
        // The pages that draw in this face (another face may be drawn on other pages).
        std::optional<std::vector<QtPdfFile::TextObject>> objects;
        if (!shownAfter.empty())
            objects = textObjectsWith(*file, font);
        // Each glyph with such a code is shown with its codes after it, in its own line
        // as Qt writes it ("x y Td <0009> Tj"); a code shown otherwise keeps its text.
        std::map<std::size_t, QtPdfFile::LineEdits> fontEdits;
        std::set<char16_t> notPlaced;
        for (const QtPdfFile::TextObject& object : objects ? *objects : std::vector<QtPdfFile::TextObject>()) {
            for (const QtPdfFile::ShownGlyph& glyph : object) {
                if (glyph.font != font || !shownAfter.contains(glyph.code))
                    continue;
                if (!glyph.placed()) {
                    notPlaced.insert(glyph.code);
                    continue;
                }
                const std::optional<QByteArray>& content = file->streamData(glyph.content);
                const std::string_view line =
                    std::string_view(content->constData(), std::size_t(content->size()))
                        .substr(glyph.lineStart, glyph.lineEnd - glyph.lineStart);
                const std::size_t close = line.rfind('>');
                if (close == std::string_view::npos) {
                    notPlaced.insert(glyph.code);
                    continue;
                }
                std::string written(line.substr(0, close));
                for (const char16_t code : shownAfter.at(glyph.code))
                    PdfCMap::appendHex(written, code);
                written += line.substr(close);
                fontEdits[glyph.content][glyph.lineStart] = {glyph.lineEnd, std::move(written)};
            }
        }
        if (!notPlaced.empty() || (!shownAfter.empty() && !objects)) {
            leftAsWritten("a page's content");
            fontEdits.clear();
            shownAfter.clear();
            codeFor.clear();
            partText.clear();
            partWidth.clear();
            next = firstAdded;
        }
        for (auto& [content, edits] : fontEdits)
            lineEdits[content].merge(edits);
        for (const auto& [code, after] : shownAfter)
            mappings->codes[code] = charactersOf(mappings->codes[code]).front();
        for (const auto& [text, code] : codeFor)
            mappings->codes[code] = text;
        for (const auto& [code, text] : partText)
            mappings->codes[code] = text;

        // The glyphs added take no room, but for a glyph's own codes; the others the
        // face's advance, or their part of it, in the font program (which MuPDF reads) as
        // in the widths.
        const auto glyphOf = [&](char16_t code) {
            return code < firstAdded ? codes->glyph(code) : std::size_t(metrics->glyphCount) + (code - firstAdded);
        };
        std::map<std::size_t, int> ownAdvances;
        for (const auto& [code, width] : partWidth)
            ownAdvances.emplace(glyphOf(code), width);
        const std::optional<std::string> advanced = withAdvance(
            TrueTypeComposites::withGlyphs(programBytes, std::vector<TrueTypeComposites::Glyph>(next - firstAdded)),
            metrics->glyphCount, advance, ownAdvances);
        if (!advanced) {
            leftAsWritten("the colour face's font program");
            continue;
        }
        std::string programObject = QtPdfFile::compressedStreamObject(*program, *advanced);
        programObject.insert(programObject.find("<<\n") + 3, "/Length1 " + std::to_string(advanced->size()) + "\n");
        replacements.push_back({programRange->first, programRange->second, std::move(programObject)});
        std::string cid(*cidFont);
        // The glyphs shown with codes of their own, then the codes added in one array.
        std::string addedWidths;
        for (const auto& [code, width] : partWidth)
            if (code < firstAdded)
                addedWidths += std::to_string(int(code)) + " [" + std::to_string(width) + "] ";
        if (next > firstAdded) {
            addedWidths += std::to_string(int(firstAdded)) + " [";
            for (char16_t code = firstAdded; code < next; ++code) {
                const auto part = partWidth.find(code);
                addedWidths += (code > firstAdded ? " " : "") + std::to_string(part == partWidth.end() ? 0 : part->second);
            }
            addedWidths += "]";
        }
        // Widths an earlier step gave its codes stay, the codes added join them.
        if (!addedWidths.empty() && codes->widthArray)
            cid.insert(codes->widthArray->second, " " + addedWidths + " ");
        const std::size_t defaultWidth = cid.find("/DW ");
        const std::size_t widthEnd = cid.find_first_not_of("0123456789.", defaultWidth + 4);
        std::string widths = "/DW " + std::to_string(advance);
        if (!addedWidths.empty() && !codes->widthArray)
            widths += "\n/W [" + addedWidths + "]";
        cid.replace(defaultWidth, widthEnd - defaultWidth, widths);
        // The codes added draw the glyphs added: through the face's map of glyphs where
        // it has one or they are not the glyphs' own numbers, the map then grown.
        if (next > firstAdded && (codes->map || firstAdded != metrics->glyphCount)) {
            std::string glyphs;
            for (char16_t code = 0; code < next; ++code) {
                const std::size_t glyph = glyphOf(code);
                glyphs += char(glyph >> 8 & 0xFF);
                glyphs += char(glyph & 0xFF);
            }
            const std::size_t mapObject =
                codes->mapObject ? *codes->mapObject : file->objectCount() + newObjects.size();
            std::string map = std::to_string(mapObject) + " 0 obj\n<< /Length " + std::to_string(glyphs.size())
                + " >>\nstream\n" + glyphs + "\nendstream\nendobj\n";
            if (codes->map) {
                replacements.push_back({codes->map->start, codes->map->end, std::move(map)});
            } else {
                constexpr std::string_view identity = "/CIDToGIDMap /Identity";
                cid.replace(cid.find(identity), identity.size(), "/CIDToGIDMap " + std::to_string(mapObject) + " 0 R");
                newObjects.push_back(std::move(map));
            }
        }
        replacements.push_back({cidRange->first, cidRange->second, wholeObject(*descendant, cid)});
        const std::string box = "/FontBBox [0 " + std::to_string(-descent) + " " + std::to_string(advance) + " "
            + std::to_string(ascent) + "]";
        const std::optional<std::string> descriptorText =
            edited(*described, {{"/FontBBox [0 0 0 0 ]", box},
                                {"/Ascent 0 ", "/Ascent " + std::to_string(ascent) + " "},
                                {"/Descent 0 ", "/Descent " + std::to_string(-descent) + " "},
                                {"/CapHeight 0 ", "/CapHeight " + std::to_string(ascent) + " "}});
        if (descriptorText)
            replacements.push_back({describedRange->first, describedRange->second,
                                    wholeObject(*descriptor, *descriptorText)});
        const std::string written = PdfCMap::rewritten(stream->data, *mappings);
        replacements.push_back({stream->start, stream->end,
                                std::to_string(*cmap) + " 0 obj\n<< /Length " + std::to_string(written.size())
                                    + " >>\nstream\n" + written + "\nendstream\nendobj\n"});
    }
    if (replacements.empty())
        return pdf;
    const std::optional<std::vector<QtPdfFile::Replacement>> contents = file->editedContents(lineEdits);
    if (!contents) {
        leftAsWritten("a page's content");
        return pdf;
    }
    replacements.insert(replacements.end(), contents->begin(), contents->end());
    std::optional<std::string> rewritten = file->withReplaced(std::move(replacements), newObjects);
    return rewritten ? std::move(*rewritten) : pdf;
}

} // namespace mdfmt
