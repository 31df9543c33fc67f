#include "pdfmarkadvances.h"

#include "mdfmtlog.h"
#include "truetypetables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

namespace {

// The advance a mark is given, in ems: the pen then lands past the next letter (which
// MuPDF takes as letters overlapping) and never so far as to start a new line.
constexpr double markAdvance = 0.4;

// The font program with its glyphs of no advance (but the first, .notdef) given one;
// nothing when it is not a TrueType font with the tables it takes, or has no such glyph.
std::optional<std::string> withMarkAdvances(std::string_view program)
{
    using T = TrueTypeTables;
    std::optional<T> font = T::read(program);
    const std::string* head = font ? font->table("head") : nullptr;
    const std::string* hhea = font ? font->table("hhea") : nullptr;
    std::string* hmtx = font ? font->table("hmtx") : nullptr;
    if (!head || !hhea || !hmtx || head->size() < 54 || hhea->size() < 36)
        return std::nullopt;
    const std::uint32_t unitsPerEm = T::read16(*head, 18);
    const std::size_t metrics = T::read16(*hhea, 34);
    if (unitsPerEm == 0 || 4 * metrics > hmtx->size())
        return std::nullopt;
    const auto advance = std::uint32_t(markAdvance * unitsPerEm + 0.5);
    bool changed = false;
    // Glyphs past the last full metric share its advance, and are left as they are.
    for (std::size_t glyph = 1; glyph < metrics; ++glyph) {
        if (T::read16(*hmtx, 4 * glyph) != 0)
            continue;
        T::write16(*hmtx, 4 * glyph, advance);
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    return font->written();
}

} // namespace

std::optional<std::vector<QtPdfFile::Replacement>>
PdfMarkAdvances::of(const QtPdfFile& file, const std::set<std::size_t>& fonts,
                    const std::map<std::size_t, std::vector<TrueTypeComposites::Glyph>>& added)
{
    std::set<std::size_t> all = fonts;
    for (const auto& [font, glyphs] : added)
        all.insert(font);
    std::vector<QtPdfFile::Replacement> replacements;
    for (const std::size_t font : all) {
        const std::optional<std::size_t> program = file.fontProgram(font);
        const std::optional<QByteArray> data = program ? file.streamData(*program) : std::nullopt;
        const auto range = program ? file.streamObjectRange(*program) : std::nullopt;
        if (!data || !range) {
            if (added.count(font))
                return std::nullopt;
            qCWarning(lcMdfmt) << "PDF text: a font is not as expected; its marks keep no advance";
            continue;
        }
        std::optional<std::string> changed;
        if (const auto glyphs = added.find(font); glyphs != added.end()) {
            changed = TrueTypeComposites::withGlyphs(std::string_view(data->constData(), std::size_t(data->size())),
                                                     glyphs->second);
            if (!changed)
                return std::nullopt;
        }
        if (fonts.count(font)) {
            std::optional<std::string> advanced =
                withMarkAdvances(changed ? std::string_view(*changed)
                                         : std::string_view(data->constData(), std::size_t(data->size())));
            if (advanced)
                changed = std::move(advanced);
        }
        if (!changed)
            continue;
        std::string object = QtPdfFile::compressedStreamObject(*program, *changed);
        // A TrueType font file says how long it is unpacked.
        const std::size_t open = object.find("<<\n");
        object.insert(open + 3, "/Length1 " + std::to_string(changed->size()) + "\n");
        replacements.push_back({range->first, range->second, std::move(object)});
    }
    return replacements;
}

} // namespace mdfmt
