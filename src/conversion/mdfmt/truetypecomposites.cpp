/*
 * Appends composite glyphs to a TrueType font by rebuilding glyf, loca and hmtx and raising the
 * counts and limits in hhea, maxp and head. withGlyphs() checks the table sizes and the glyph
 * offsets first, since the reads that follow rely on them. It then builds the new tables aside,
 * old glyphs first so that their numbers stay the same, and puts them in place once every part has
 * passed. Both public methods work on the copy that TrueTypeTables::read() makes, so the caller's
 * font is not changed.
 */
#include "truetypecomposites.h"

#include "truetypetables.h"

#include <algorithm>
#include <limits>

namespace mdfmt {

namespace {

using T = TrueTypeTables;

// Flag bits of a component record, as the glyf format defines them.
constexpr std::uint16_t argumentsAreWords = 0x0001;
constexpr std::uint16_t argumentsAreOffsets = 0x0002;
constexpr std::uint16_t moreComponents = 0x0020;
constexpr std::uint16_t useMyMetrics = 0x0200;

// read16 gives an unsigned number; the casts bring back the sign, so 0xFFF6 becomes -10.
std::int32_t signed16(std::string_view data, std::size_t at)
{
    return std::int16_t(std::uint16_t(T::read16(data, at)));
}

// Where each glyph's outline starts in glyf, and where the last ends.
std::optional<std::vector<std::size_t>> glyphOffsets(std::string_view loca, bool longOffsets, std::uint32_t count,
                                                     std::size_t glyfSize)
{
    // loca has one entry more than there are glyphs, for the end of the last: 3 glyphs with short
    // offsets need 8 bytes.
    if (loca.size() < (longOffsets ? 4 : 2) * (std::size_t(count) + 1))
        return std::nullopt;
    std::vector<std::size_t> offsets(count + 1);
    for (std::uint32_t glyph = 0; glyph <= count; ++glyph) {
        // Short entries hold half the offset, so 100 stands for byte 200.
        offsets[glyph] = longOffsets ? T::read32(loca, 4 * glyph) : 2 * std::size_t(T::read16(loca, 2 * glyph));
        // Offsets that never fall and stay within glyf let withGlyphs() subtract start from end
        // and read between them without further bounds checks on the table.
        if (offsets[glyph] > glyfSize || (glyph > 0 && offsets[glyph] < offsets[glyph - 1]))
            return std::nullopt;
    }
    return offsets;
}

} // namespace

std::optional<TrueTypeComposites::Metrics> TrueTypeComposites::metrics(std::string_view font)
{
    std::optional<T> tables = T::read(font);
    const std::string* head = tables ? tables->table("head") : nullptr;
    const std::string* maxp = tables ? tables->table("maxp") : nullptr;
    if (!head || !maxp || head->size() < 54 || maxp->size() < 6)
        return std::nullopt;
    const Metrics metrics{T::read16(*maxp, 4), T::read16(*head, 18)};
    // A caller can divide by the units per em without testing for zero.
    if (metrics.unitsPerEm == 0)
        return std::nullopt;
    return metrics;
}

std::optional<std::string> TrueTypeComposites::withGlyphs(std::string_view font, const std::vector<Glyph>& glyphs)
{
    std::optional<T> tables = T::read(font);
    // These pointers lead into `tables`, whose list of tables stays as it is below, so what is
    // written through them is what written() puts out.
    std::string* head = tables ? tables->table("head") : nullptr;
    std::string* hhea = tables ? tables->table("hhea") : nullptr;
    std::string* hmtx = tables ? tables->table("hmtx") : nullptr;
    std::string* maxp = tables ? tables->table("maxp") : nullptr;
    std::string* loca = tables ? tables->table("loca") : nullptr;
    std::string* glyf = tables ? tables->table("glyf") : nullptr;
    if (!head || !hhea || !hmtx || !maxp || !loca || !glyf || head->size() < 54 || hhea->size() < 36 || maxp->size() < 6)
        return std::nullopt;
    const std::uint32_t count = T::read16(*maxp, 4);
    const std::uint32_t metricsCount = T::read16(*hhea, 34);
    // The new total must fit maxp's 16-bit count. advanceOf() needs at least one full metric, and
    // count - metricsCount must not wrap. hmtx holds 4 bytes for each full metric and 2 for each
    // glyph after them: 5 glyphs with 3 metrics need 12 + 4 = 16 bytes.
    if (count + glyphs.size() > 0xFFFF || metricsCount == 0 || metricsCount > count
        || hmtx->size() < 4 * std::size_t(metricsCount) + 2 * std::size_t(count - metricsCount))
        return std::nullopt;
    const std::optional<std::vector<std::size_t>> offsets =
        glyphOffsets(*loca, signed16(*head, 50) == 1, count, glyf->size());
    if (!offsets)
        return std::nullopt;
    // Glyphs past the last full metric share its advance and have only a bearing of their own.
    // With 3 metrics, glyph 4 takes its advance from byte 8 and its bearing from byte 14.
    const auto advanceOf = [&](std::uint32_t glyph) { return T::read16(*hmtx, 4 * std::min(glyph, metricsCount - 1)); };
    const auto bearingOf = [&](std::uint32_t glyph) {
        return glyph < metricsCount ? T::read16(*hmtx, 4 * glyph + 2)
                                    : T::read16(*hmtx, 4 * metricsCount + 2 * (glyph - metricsCount));
    };

    // Every glyph gets a full metric, the new ones too; the outlines get long offsets.
    std::string metrics;
    std::string offsetsWritten;
    const auto addOffset = [&](std::size_t offset) {
        offsetsWritten.resize(offsetsWritten.size() + 4);
        T::write32(offsetsWritten, offsetsWritten.size() - 4, std::uint32_t(offset));
    };
    // hmtx puts full metrics before bare bearings, so a new glyph at the end can have its own
    // advance only if all glyphs before it are written in full.
    for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
        metrics.resize(metrics.size() + 4);
        T::write16(metrics, metrics.size() - 4, advanceOf(glyph));
        T::write16(metrics, metrics.size() - 2, bearingOf(glyph));
        addOffset((*offsets)[glyph]);
    }
    // The old outlines keep their place at the front, so the offsets just copied still hold.
    // Rounding up to four bytes turns a size of 10 into 12.
    std::string outlines = *glyf;
    outlines.resize((outlines.size() + 3) & ~std::size_t(3), '\0');
    std::int32_t fontMinX = signed16(*head, 36), fontMinY = signed16(*head, 38);
    std::int32_t fontMaxX = signed16(*head, 40), fontMaxY = signed16(*head, 42);
    std::uint32_t mostParts = 0, mostPoints = 0, mostContours = 0;
    for (const Glyph& glyph : glyphs) {
        // The box starts inside out: the first part that draws replaces all four values, and if
        // none does, minX stays above maxX.
        std::int32_t minX = std::numeric_limits<std::int32_t>::max(), minY = minX;
        std::int32_t maxX = std::numeric_limits<std::int32_t>::min(), maxY = maxX;
        std::uint32_t points = 0, contours = 0;
        for (const Part& part : glyph) {
            if (part.glyph >= count)
                return std::nullopt;
            const std::size_t start = (*offsets)[part.glyph];
            const std::size_t end = (*offsets)[part.glyph + 1];
            if (end == start)
                continue; // draws nothing
            // Fewer than 10 bytes cannot hold a glyph header; -1 makes the next test refuse them,
            // as it does composite glyphs.
            const std::int32_t partContours = end - start >= 10 ? signed16(*glyf, start) : -1;
            // Qt's subsets hold simple outlines only; parts are not nested.
            if (partContours < 0 || end - start < 10 + 2 * std::size_t(partContours))
                return std::nullopt;
            // The sums feed maxp's limits. The last contour's end entry is the index of the last
            // point, hence the one added: contours ending at 3 and 7 hold 8 points.
            contours += std::uint32_t(partContours);
            if (partContours > 0)
                points += T::read16(*glyf, start + 10 + 2 * (partContours - 1)) + 1;
            // The part's box moves with it: 50 to 400 with a dx of 100 gives 150 to 500.
            minX = std::min(minX, signed16(*glyf, start + 2) + part.dx);
            minY = std::min(minY, signed16(*glyf, start + 4) + part.dy);
            maxX = std::max(maxX, signed16(*glyf, start + 6) + part.dx);
            maxY = std::max(maxY, signed16(*glyf, start + 8) + part.dy);
        }
        const bool drawsSomething = minX <= maxX;
        // This offset also ends the glyph before. A glyph that draws nothing adds no bytes, so the
        // next offset equals its own, which is how loca marks an empty glyph.
        addOffset(outlines.size());
        if (drawsSomething) {
            std::string outline(10, '\0');
            T::write16(outline, 0, 0xFFFF); // a composite glyph
            // A sum of two 16-bit values can leave the 16-bit range: 32000 + 1000 is stored as
            // 32767 rather than wrapping to a negative number.
            T::write16(outline, 2, std::uint16_t(std::int16_t(std::clamp(minX, -32768, 32767))));
            T::write16(outline, 4, std::uint16_t(std::int16_t(std::clamp(minY, -32768, 32767))));
            T::write16(outline, 6, std::uint16_t(std::int16_t(std::clamp(maxX, -32768, 32767))));
            T::write16(outline, 8, std::uint16_t(std::int16_t(std::clamp(maxY, -32768, 32767))));
            for (std::size_t index = 0; index < glyph.size(); ++index) {
                // With word arguments each record is exactly 8 bytes: flags, glyph number, dx and
                // dy.
                std::uint16_t flags = argumentsAreWords | argumentsAreOffsets;
                // A reader goes on to another record only while this flag is set, so the last part
                // must not have it.
                if (index + 1 < glyph.size())
                    flags |= moreComponents;
                if (index == 0)
                    flags |= useMyMetrics;
                const std::size_t at = outline.size();
                outline.resize(at + 8);
                T::write16(outline, at, flags);
                T::write16(outline, at + 2, glyph[index].glyph);
                T::write16(outline, at + 4, std::uint16_t(glyph[index].dx));
                T::write16(outline, at + 6, std::uint16_t(glyph[index].dy));
            }
            outlines += outline;
            outlines.resize((outlines.size() + 3) & ~std::size_t(3), '\0');
            fontMinX = std::min(fontMinX, minX);
            fontMinY = std::min(fontMinY, minY);
            fontMaxX = std::max(fontMaxX, maxX);
            fontMaxY = std::max(fontMaxY, maxY);
            mostParts = std::max<std::uint32_t>(mostParts, std::uint32_t(glyph.size()));
            mostPoints = std::max(mostPoints, points);
            mostContours = std::max(mostContours, contours);
        }
        // The pen moves past the whole glyph: to the end of its first part, or of a later
        // part that advances, where that lies further on.
        std::int32_t advance = glyph.empty() ? 0 : std::int32_t(advanceOf(glyph.front().glyph));
        // With a first part advancing 500, a part at dx 450 that advances 300 moves the end to
        // 750. A part without an advance is passed over, so its dx alone cannot widen the glyph.
        for (const Part& part : glyph)
            if (advanceOf(part.glyph) > 0)
                advance = std::max(advance, part.dx + std::int32_t(advanceOf(part.glyph)));
        metrics.resize(metrics.size() + 4);
        // The advance is an unsigned 16-bit field, so a negative one becomes 0. The bearing is the
        // box's left edge; a glyph that draws nothing gets 0, as its minX still holds the start
        // value.
        T::write16(metrics, metrics.size() - 4, std::uint32_t(std::clamp(advance, 0, 0xFFFF)));
        T::write16(metrics, metrics.size() - 2, std::uint16_t(std::int16_t(drawsSomething ? std::clamp(minX, -32768, 32767) : 0)));
    }
    // The closing entry ends the last glyph: 100 old and 2 new glyphs make 103 entries.
    addOffset(outlines.size());

    // Nothing fails from here on. The tables are replaced only now because advanceOf(),
    // bearingOf() and the part checks read the old ones.
    const std::uint32_t total = count + std::uint32_t(glyphs.size());
    *glyf = std::move(outlines);
    *loca = std::move(offsetsWritten);
    *hmtx = std::move(metrics);
    // Equal to the glyph count, since each glyph now has a full metric.
    T::write16(*hhea, 34, total);
    T::write16(*maxp, 4, total);
    if (maxp->size() >= 32) { // the TrueType form says what composites hold at most
        // The limits are only ever raised, so composites the font already had stay covered. The
        // depth is 1 because the parts are simple glyphs.
        T::write16(*maxp, 10, std::max(T::read16(*maxp, 10), mostPoints));
        T::write16(*maxp, 12, std::max(T::read16(*maxp, 12), mostContours));
        T::write16(*maxp, 28, std::max(T::read16(*maxp, 28), mostParts));
        T::write16(*maxp, 30, std::max<std::uint32_t>(T::read16(*maxp, 30), mostParts > 0 ? 1 : 0));
    }
    T::write16(*head, 36, std::uint16_t(std::int16_t(std::clamp(fontMinX, -32768, 32767))));
    T::write16(*head, 38, std::uint16_t(std::int16_t(std::clamp(fontMinY, -32768, 32767))));
    T::write16(*head, 40, std::uint16_t(std::int16_t(std::clamp(fontMaxX, -32768, 32767))));
    T::write16(*head, 42, std::uint16_t(std::int16_t(std::clamp(fontMaxY, -32768, 32767))));
    // Marks loca's entries as the four-byte offsets written above; read as short ones they would
    // give wrong places.
    T::write16(*head, 50, 1);
    return tables->written();
}

} // namespace mdfmt
