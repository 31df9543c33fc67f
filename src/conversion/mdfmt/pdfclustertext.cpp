#include "pdfclustertext.h"

#include "mdfmtlog.h"
#include "pdfcmap.h"
#include "pdfmarkadvances.h"
#include "pdfrighttoleftmarks.h"
#include "pdfrighttoleftspaces.h"
#include "pdftextplan.h"
#include "qtpdffile.h"
#include "truetypecomposites.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace mdfmt {

namespace {

using Plan = PdfTextPlan;
using FontGlyphs = PdfTextPlan::FontGlyphs;

// A font's ToUnicode map, read once, and whether it gained letters.
struct FontText {
    std::size_t cmapObject = 0;
    QtPdfFile::PlainStream stream;
    PdfCMap::Mappings mappings;
    bool changed = false;
};

// The codes a font gains: the first, the glyph each draws and the code whose width it
// takes, and the code for each glyph and text.
struct FontCodes {
    std::size_t next = 0;
    std::vector<char16_t> glyphOf;
    std::vector<std::optional<char16_t>> widthOf; // none: no width
    std::map<std::pair<char16_t, std::u16string>, char16_t> codeOf;
};

// A Type 0 font's descendant dictionary, and its width array: where its inside starts and
// where its closing bracket stands (none where the font has only a default width), each
// code's width as written, and the width of the codes the array leaves out.
struct Descendant {
    std::string_view dictionary;
    std::optional<std::pair<std::size_t, std::size_t>> widths;
    std::map<std::size_t, std::string_view> widthOf;
    std::string_view defaultWidth;
    std::string_view width(std::size_t code) const
    {
        const auto known = widthOf.find(code);
        return known == widthOf.end() ? defaultWidth : known->second;
    }
};
std::optional<Descendant> descendantOf(const QtPdfFile& file, std::size_t font)
{
    const std::optional<std::string_view> dictionary = file.dictionary(font);
    const std::optional<std::size_t> number =
        dictionary ? QtPdfFile::reference(*dictionary, "/DescendantFonts [") : std::nullopt;
    const std::optional<std::string_view> descendant = number ? file.dictionary(*number) : std::nullopt;
    if (!descendant)
        return std::nullopt;
    Descendant read{*descendant, QtPdfFile::widthArray(*descendant), {}, QtPdfFile::defaultWidth(*descendant)};
    if (read.widths) {
        auto widths = QtPdfFile::widths(descendant->substr(read.widths->first, read.widths->second - read.widths->first));
        if (!widths)
            return std::nullopt;
        read.widthOf = std::move(*widths);
    } else if (descendant->find("/W ") != std::string_view::npos || descendant->rfind(">>") == std::string_view::npos) {
        // An array written otherwise than Qt writes one.
        return std::nullopt;
    }
    return read;
}

// The font's descendant dictionary with the codes added: their glyphs through the map
// object `mapObject`, their widths those of the codes they take them from.
std::optional<std::string> withCodes(const QtPdfFile& file, std::size_t font, const FontCodes& codes,
                                     std::size_t mapObject)
{
    const std::optional<Descendant> descendant = descendantOf(file, font);
    constexpr std::string_view identity = "/CIDToGIDMap /Identity";
    const std::size_t identityAt = descendant ? descendant->dictionary.find(identity) : std::string_view::npos;
    if (identityAt == std::string_view::npos)
        return std::nullopt;
    std::string written(descendant->dictionary);
    std::string added = std::to_string(codes.next) + " [";
    for (const std::optional<char16_t> code : codes.widthOf)
        added += (code ? std::string(descendant->width(*code)) : std::string("0")) + ' ';
    added += "]\n";
    // The widths go in after the map's name (which is written before them), so that it
    // stays where it was found.
    const std::size_t widthsAt = descendant->widths ? descendant->widths->second : written.rfind(">>");
    if (widthsAt < identityAt)
        return std::nullopt;
    written.insert(widthsAt, descendant->widths ? added : "/W [" + added + "]\n");
    written.replace(identityAt, identity.size(), "/CIDToGIDMap " + std::to_string(mapObject) + " 0 R");
    return written;
}

// A Type 0 font's widths in thousandths of an em, by code, and that of the codes its
// array leaves out; nothing where its descendant is not laid out as Qt writes it.
struct FontWidths {
    std::map<std::size_t, double> of;
    std::optional<double> otherwise;
    std::optional<double> width(std::size_t code) const
    {
        const auto known = of.find(code);
        return known == of.end() ? otherwise : std::optional(known->second);
    }
};
std::optional<double> decimal(std::string_view text)
{
    double value = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    return read.ec == std::errc() ? std::optional(value) : std::nullopt;
}
FontWidths fontWidths(const QtPdfFile& file, std::size_t font)
{
    FontWidths widths;
    if (const std::optional<Descendant> descendant = descendantOf(file, font)) {
        for (const auto& [code, width] : descendant->widthOf)
            if (const std::optional<double> value = decimal(width))
                widths.of[code] = *value;
        widths.otherwise = decimal(descendant->defaultWidth);
    }
    return widths;
}

// The page tree without its last page.
std::optional<std::string> withoutLastPage(std::string_view pages, std::size_t number)
{
    constexpr std::string_view kidsKey = "/Kids \n[\n";
    constexpr std::string_view countKey = "/Count ";
    const std::size_t kids = pages.find(kidsKey);
    const std::size_t close = kids == std::string_view::npos ? kids : pages.find("]", kids);
    const std::size_t count = pages.find(countKey);
    const auto value = count == std::string_view::npos ? std::nullopt : QtPdfFile::numberAt(pages, count + countKey.size());
    if (close == std::string_view::npos || close < 2 || !value || value->first == 0)
        return std::nullopt;
    const std::size_t last = pages.rfind('\n', close - 2) + 1; // the last "N 0 R\n"
    if (last <= kids + kidsKey.size() - 1 && value->first > 1)
        return std::nullopt;
    std::string written = std::to_string(number) + " 0 obj\n";
    written.append(pages.substr(0, last));
    written.append(pages.substr(close, count + countKey.size() - close));
    written += std::to_string(value->first - 1);
    written.append(pages.substr(value->second));
    written += "endobj\n";
    return written;
}


} // namespace

std::string PdfClusterText::apply(std::string pdf, const PdfGlyphCensus& census, bool rightToLeft)
{
    const bool hasCensus = !census.empty();
    if (!hasCensus && !rightToLeft)
        return pdf;
    const std::optional<QtPdfFile> file = QtPdfFile::read(pdf);
    const std::optional<std::vector<std::size_t>> pages = file ? file->pageList() : std::nullopt;
    const std::optional<std::size_t> pagesObject = file ? file->pagesObject() : std::nullopt;
    const std::optional<std::string_view> pagesDictionary = pagesObject ? file->dictionary(*pagesObject) : std::nullopt;
    const auto pagesRange = pagesObject ? file->objectRange(*pagesObject) : std::nullopt;
    const std::optional<std::string> lessPages =
        pagesDictionary ? withoutLastPage(*pagesDictionary, *pagesObject) : std::nullopt;
    const std::size_t censusPage = hasCensus && pages && !pages->empty() ? pages->back() : 0;
    const std::optional<std::string_view> censusDictionary = file ? file->dictionary(censusPage) : std::nullopt;
    const std::optional<std::size_t> censusContent =
        censusDictionary ? QtPdfFile::reference(*censusDictionary, "/Contents ") : std::nullopt;
    const auto censusRange = censusContent ? file->streamObjectRange(*censusContent) : std::nullopt;
    if (!pages || (hasCensus && (!lessPages || !pagesRange || !censusRange))) {
        qCWarning(lcMdfmt) << "PDF text: the page tree is not as expected; its text is left as Qt wrote it";
        return pdf;
    }
    // The census page goes, and what it drew with it.
    std::vector<QtPdfFile::Replacement> replacements;
    if (hasCensus) {
        replacements.push_back({pagesRange->first, pagesRange->second, *lessPages});
        replacements.push_back(
            {censusRange->first, censusRange->second, QtPdfFile::compressedStreamObject(*censusContent, "\n")});
    }
    const std::size_t documentPages = hasCensus ? pages->size() - 1 : pages->size();
    std::vector<std::string> addedObjects;
    const auto finish = [&]() {
        std::optional<std::string> rewritten = file->withReplaced(replacements, addedObjects);
        if (!rewritten) {
            qCWarning(lcMdfmt) << "PDF text: the file grew past what its cross-reference table can say";
            return pdf;
        }
        return std::move(*rewritten);
    };
    // What cannot be read is left as Qt wrote it; the rest of the file is still read.
    const auto leftAsWritten = [](const char* what) {
        qCWarning(lcMdfmt) << "PDF text:" << what << "is not as expected; its glyphs keep the text their fonts give";
    };

    // Which font and code each recorded glyph has: the census draws each face's glyphs in
    // a text object of its own, in the order recorded.
    const std::optional<std::vector<QtPdfFile::TextObject>> shown =
        hasCensus ? file->pageTextObjects(censusPage) : std::vector<QtPdfFile::TextObject>();
    if (!shown)
        leftAsWritten("the page of glyphs");
    // A face whose text object is not as drawn is not known, and neither are those after
    // it (which object is whose is then in doubt): their runs keep the text their fonts
    // give. A face left unknown has no font (0 is no object).
    std::vector<std::size_t> fontOfFace(census.faces().size(), 0);
    std::vector<std::map<std::uint32_t, char16_t>> codeOf(census.faces().size());
    std::size_t next = 0;
    for (std::size_t face = 0; face < census.faces().size() && shown; ++face) {
        const std::vector<std::uint32_t>& glyphs = census.censusGlyphs()[face];
        if (glyphs.empty())
            continue;
        const bool drawn = next < shown->size() && (*shown)[next].size() == glyphs.size()
            && std::all_of((*shown)[next].begin(), (*shown)[next].end(),
                           [&](const QtPdfFile::ShownGlyph& glyph) { return glyph.font == (*shown)[next].front().font; });
        if (!drawn) {
            leftAsWritten("the page of glyphs");
            break;
        }
        const QtPdfFile::TextObject& object = (*shown)[next++];
        fontOfFace[face] = object.front().font;
        for (std::size_t index = 0; index < glyphs.size(); ++index)
            codeOf[face][glyphs[index]] = object[index].code;
    }

    std::map<std::size_t, std::optional<FontText>> fonts;
    const auto textOf = [&](std::size_t font) -> FontText* {
        auto known = fonts.find(font);
        if (known == fonts.end()) {
            std::optional<FontText> text;
            const std::optional<std::string_view> dictionary = file->dictionary(font);
            const std::optional<std::size_t> cmap =
                dictionary ? QtPdfFile::reference(*dictionary, "/ToUnicode ") : std::nullopt;
            const std::optional<QtPdfFile::PlainStream> stream = cmap ? file->plainStream(*cmap) : std::nullopt;
            std::optional<PdfCMap::Mappings> mappings = stream ? PdfCMap::read(stream->data) : std::nullopt;
            if (mappings)
                text = FontText{*cmap, *stream, std::move(*mappings), false};
            known = fonts.emplace(font, std::move(text)).first;
        }
        return known->second ? &*known->second : nullptr;
    };

    // Glyphs the maps leave out read as what shaping drew them for, where it drew each for
    // the same characters most often.
    for (std::size_t face = 0; face < census.faces().size(); ++face) {
        FontText* text = census.censusGlyphs()[face].empty() || fontOfFace[face] == 0 ? nullptr : textOf(fontOfFace[face]);
        if (!text)
            continue;
        for (const auto& [glyph, candidates] : census.leftOut()[face]) {
            const auto code = codeOf[face].find(glyph);
            if (code == codeOf[face].end() || candidates.empty())
                continue;
            const auto present = text->mappings.codes.find(code->second);
            if (present != text->mappings.codes.end() && !present->second.empty())
                continue;
            const auto best = std::max_element(candidates.begin(), candidates.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            text->mappings.codes[code->second] = best->first;
            text->changed = true;
        }
    }

    // The recorded runs by font and codes.
    std::map<std::pair<std::size_t, std::u16string>, const std::vector<PdfGlyphCensus::Cluster>*> clustersOf;
    for (const auto& [run, clusters] : census.runs()) {
        std::u16string codes;
        for (const std::uint32_t glyph : run.glyphs) {
            const auto code = codeOf[run.face].find(glyph);
            if (code == codeOf[run.face].end())
                break;
            codes += code->second;
        }
        if (fontOfFace[run.face] != 0 && codes.size() == run.glyphs.size())
            clustersOf.emplace(std::pair{fontOfFace[run.face], std::move(codes)}, &clusters);
    }

    // Each font's widths, in thousandths of an em, by code.
    std::map<std::size_t, FontWidths> widths;
    const auto widthsOf = [&](std::size_t font) -> const FontWidths& {
        auto known = widths.find(font);
        if (known == widths.end())
            known = widths.emplace(font, fontWidths(*file, font)).first;
        return known->second;
    };
    std::map<std::size_t, char16_t> highest; // the highest code each font draws
    struct Pending {
        QtPdfFile::TextObject object;
        Plan plan;
    };
    std::vector<Pending> pending;
    const auto lettersOfAny = [&](const QtPdfFile::ShownGlyph& glyph) {
        const FontText* text = textOf(glyph.font);
        const auto entry = text ? text->mappings.codes.find(glyph.code) : PdfCMap::CodeMap::const_iterator();
        return !text || entry == text->mappings.codes.end() ? QString() : QString::fromStdU16String(entry->second);
    };
    // The glyphs each font gains, made of glyphs it has.
    std::map<std::size_t, std::optional<FontGlyphs>> gained;
    const auto gainedBy = [&](std::size_t font) -> FontGlyphs* {
        auto known = gained.find(font);
        if (known == gained.end()) {
            std::optional<FontGlyphs> glyphs;
            const std::optional<std::size_t> program = file->fontProgram(font);
            const std::optional<QByteArray> data = program ? file->streamData(*program) : std::nullopt;
            const auto metrics = data ? TrueTypeComposites::metrics(std::string_view(data->constData(), std::size_t(data->size())))
                                      : std::nullopt;
            if (metrics)
                glyphs = FontGlyphs{metrics->glyphCount, metrics->unitsPerEm, {}, {}};
            known = gained.emplace(font, std::move(glyphs)).first;
        }
        return known->second ? &*known->second : nullptr;
    };
    // Each text object of the document's pages, drawn anew where its text needs it. A page
    // that cannot be read keeps its text; the codes it draws are then not known, and codes
    // added to a font start past every glyph of it.
    bool everyPageRead = true;
    for (std::size_t page = 0; page < documentPages; ++page) {
        const std::optional<std::vector<QtPdfFile::TextObject>> objects = file->pageTextObjects((*pages)[page]);
        if (!objects) {
            leftAsWritten("a page");
            everyPageRead = false;
            continue;
        }
        for (const QtPdfFile::TextObject& object : *objects) {
            for (const QtPdfFile::ShownGlyph& glyph : object)
                highest[glyph.font] = std::max(highest[glyph.font], glyph.code);
            if (object.empty())
                continue;
            const std::size_t font = object.front().font;
            FontText* text = textOf(font);
            const bool plain = text && std::all_of(object.begin(), object.end(), [&](const QtPdfFile::ShownGlyph& glyph) {
                return glyph.placed() && glyph.font == font && glyph.content == object.front().content;
            });
            if (!plain)
                continue;
            const auto letters = [&](const QtPdfFile::ShownGlyph& glyph) {
                const auto entry = text->mappings.codes.find(glyph.code);
                return entry == text->mappings.codes.end() ? QString() : QString::fromStdU16String(entry->second);
            };
            Plan plan(object);

            std::u16string codes;
            for (const QtPdfFile::ShownGlyph& glyph : object)
                codes += glyph.code;
            const std::size_t index = std::size_t(&object - objects->data());
            if (object.size() < 2) {
                // A sign alone: a bracket between a right-to-left word and a number.
                plan.planMirroredSigns(*objects, index, lettersOfAny);
            } else if (const auto clusters = clustersOf.find({font, codes});
                       clusters != clustersOf.end() && !PdfRightToLeftSpaces::isRightToLeft(object, lettersOfAny)) {
                // A right-to-left run shaped beside Thai or Indic text is the census's too,
                // but takes no ActualText, which poppler reads in the order the glyphs stand
                // ("(ספר)" as ")רפס("): its spaces, marks and mirrored signs are drawn as
                // those of any right-to-left run.
                if (object.front().size > 0)
                    plan.size = object.front().size;
                const FontWidths& widths = widthsOf(font);
                const auto advance = [&](const QtPdfFile::ShownGlyph& glyph) -> std::optional<double> {
                    const std::optional<double> width = widths.width(glyph.code);
                    if (!plan.size || !width)
                        return std::nullopt;
                    return *width / 1000 * *plan.size;
                };
                plan.planWords(object, *clusters->second, letters, advance);
            } else {
                if (const auto order = PdfRightToLeftSpaces::order(*objects, index, lettersOfAny)) {
                    plan.order = *order;
                    plan.changed = true;
                }
                if (gainedBy(font))
                    plan.planMarks(object, PdfRightToLeftMarks::of(object, lettersOfAny));
                plan.planMirroredSigns(*objects, index, lettersOfAny);
            }
            if (!plan.changed)
                continue;

            // The object's glyph lines follow one another, nothing between them.
            const std::optional<QByteArray>& data = file->streamData(object.front().content);
            if (!data) {
                leftAsWritten("a page's content");
                continue;
            }
            const std::string_view lines(data->constData(), std::size_t(data->size()));
            bool together = true;
            for (std::size_t index = 1; index < object.size() && together; ++index)
                together = object[index].lineStart == object[index - 1].lineEnd + 1
                    && lines.substr(object[index - 1].lineEnd, 1) == "\n";
            if (!together)
                continue;
            pending.push_back({object, std::move(plan)});
        }
    }

    // Glyphs that are to read otherwise than their code get codes of their own, after
    // every code the font uses, drawing the same glyph.
    // Glyphs drawn together are drawn as one glyph the font gains.
    std::map<std::size_t, FontCodes> added;
    // The code of a font that draws a glyph and reads as the text, with the width of
    // another code; nothing when the font has no code left.
    const auto codeFor = [&](std::size_t font, char16_t glyph, const std::u16string& text,
                             std::optional<char16_t> widthOf) -> std::optional<char16_t> {
        FontCodes& codes = added[font];
        if (codes.next == 0) {
            codes.next = std::size_t(std::max(highest[font], textOf(font)->mappings.codes.empty()
                                                                  ? char16_t(0)
                                                                  : textOf(font)->mappings.codes.rbegin()->first))
                + 1;
            // Qt numbers a font's codes as the glyphs of its subset.
            if (!everyPageRead) {
                const FontGlyphs* glyphs = gainedBy(font);
                codes.next = glyphs ? std::max<std::size_t>(codes.next, glyphs->first) : 0x10000;
            }
        }
        const auto key = std::pair{glyph, text};
        auto known = codes.codeOf.find(key);
        if (known == codes.codeOf.end()) {
            if (codes.next + codes.glyphOf.size() > 0xFFFF)
                return std::nullopt;
            known = codes.codeOf.emplace(key, char16_t(codes.next + codes.glyphOf.size())).first;
            codes.glyphOf.push_back(glyph);
            codes.widthOf.push_back(widthOf);
            textOf(font)->mappings.codes[known->second] = text;
            textOf(font)->changed = true;
        }
        return known->second;
    };
    for (Pending& each : pending) {
        const std::size_t font = each.object.front().font;
        each.plan.codes.assign(each.object.size(), 0);
        const std::map<std::size_t, char16_t> drawnAt =
            each.plan.joined.empty()
                ? std::map<std::size_t, char16_t>()
                : each.plan.joinedGlyphs(each.object, gainedBy(font));
        // Glyphs added after a letter; one that cannot be added leaves its mark where it
        // stood, or its letter reading as its font's map gives it.
        for (auto& [place, extras] : each.plan.extras) {
            for (Plan::Extra& extra : extras) {
                FontGlyphs* glyphs = gainedBy(font);
                std::optional<char16_t> glyph;
                if (glyphs && each.plan.size) {
                    TrueTypeComposites::Glyph parts;
                    bool fits = true;
                    for (const auto& [part, at] : extra.parts) {
                        const double dx = std::round((at.first - extra.x) * glyphs->unitsPerEm / *each.plan.size);
                        const double dy = std::round((at.second - extra.y) * glyphs->unitsPerEm / *each.plan.size);
                        fits = fits && std::abs(dx) < 32768 && std::abs(dy) < 32768;
                        parts.push_back({each.object[part].code, std::int16_t(fits ? dx : 0), std::int16_t(fits ? dy : 0)});
                    }
                    if (const auto known = glyphs->numberOf.find(parts); fits && known != glyphs->numberOf.end()) {
                        glyph = char16_t(known->second);
                    } else if (fits && glyphs->first + glyphs->glyphs.size() < 0xFFFF) {
                        glyph = char16_t(glyphs->first + glyphs->glyphs.size());
                        glyphs->numberOf.emplace(parts, *glyph);
                        glyphs->glyphs.push_back(std::move(parts));
                    }
                }
                const std::optional<char16_t> widthOf =
                    extra.parts.empty() ? std::nullopt : std::optional(each.object[extra.parts.front().first].code);
                extra.code = glyph ? codeFor(font, *glyph, extra.text, widthOf) : std::nullopt;
                if (extra.code)
                    continue;
                if (extra.parts.empty())
                    each.plan.reads[place].clear();
                for (const auto& [part, at] : extra.parts)
                    each.plan.hidden[part] = false;
            }
        }
        for (std::size_t index = 0; index < each.object.size(); ++index) {
            each.plan.codes[index] = each.object[index].code;
            if (each.plan.reads[index].empty())
                continue;
            const auto joined = drawnAt.find(index);
            const char16_t glyph = joined == drawnAt.end() ? each.object[index].code : joined->second;
            const std::optional<char16_t> code = codeFor(font, glyph, each.plan.reads[index], each.object[index].code);
            if (!code) {
                if (joined != drawnAt.end())
                    for (const std::size_t other : each.plan.joined[index])
                        each.plan.hidden[other] = false;
                continue;
            }
            each.plan.codes[index] = *code;
        }
    }
    // The font programs: the glyphs each font gains, and the marks of the shaped scripts'
    // fonts given an advance that moves MuPDF's pen on to their next letter. A font whose
    // program cannot take its glyphs keeps its text as Qt wrote it.
    std::set<std::size_t> unchanged;
    std::set<std::size_t> shapedFonts;
    for (std::size_t face = 0; face < census.faces().size(); ++face)
        if (!census.censusGlyphs()[face].empty() && fontOfFace[face] != 0 && census.drawsShapedScripts(face))
            shapedFonts.insert(fontOfFace[face]);
    std::map<std::size_t, std::vector<TrueTypeComposites::Glyph>> glyphsAdded;
    for (auto& [font, glyphs] : gained)
        if (glyphs && !glyphs->glyphs.empty())
            glyphsAdded[font] = std::move(glyphs->glyphs);
    std::set<std::size_t> programFonts = shapedFonts;
    for (const auto& [font, glyphs] : glyphsAdded)
        programFonts.insert(font);
    for (const std::size_t font : programFonts) {
        const std::set<std::size_t> shaped = shapedFonts.contains(font) ? std::set{font} : std::set<std::size_t>();
        std::map<std::size_t, std::vector<TrueTypeComposites::Glyph>> gains;
        if (const auto glyphs = glyphsAdded.find(font); glyphs != glyphsAdded.end())
            gains.emplace(font, std::move(glyphs->second));
        std::optional<std::vector<QtPdfFile::Replacement>> programs = PdfMarkAdvances::of(*file, shaped, gains);
        if (!programs) {
            leftAsWritten("a font program");
            unchanged.insert(font);
            programs = PdfMarkAdvances::of(*file, shaped, {});
        }
        if (programs)
            std::move(programs->begin(), programs->end(), std::back_inserter(replacements));
    }

    // Each font's codes, drawing their glyphs through a map of codes to glyphs.
    std::vector<std::string> newObjects;
    for (const auto& [font, codes] : added) {
        if (unchanged.contains(font) || codes.glyphOf.empty())
            continue;
        std::optional<std::string> descendant = withCodes(*file, font, codes, file->objectCount() + newObjects.size());
        const std::optional<std::string_view> dictionary = file->dictionary(font);
        const std::optional<std::size_t> number =
            dictionary ? QtPdfFile::reference(*dictionary, "/DescendantFonts [") : std::nullopt;
        const auto range = number ? file->objectRange(*number) : std::nullopt;
        if (!descendant || !range) {
            leftAsWritten("a font");
            unchanged.insert(font);
            continue;
        }
        replacements.push_back({range->first, range->second, std::to_string(*number) + " 0 obj\n" + *descendant + "endobj\n"});
        std::string gids;
        for (std::size_t cid = 0; cid < codes.next + codes.glyphOf.size(); ++cid) {
            const std::size_t gid = cid < codes.next ? cid : codes.glyphOf[cid - codes.next];
            gids += char((gid >> 8) & 0xFF);
            gids += char(gid & 0xFF);
        }
        const std::size_t mapObject = file->objectCount() + newObjects.size();
        newObjects.push_back(std::to_string(mapObject) + " 0 obj\n<< /Length " + std::to_string(gids.size())
                             + " >>\nstream\n" + gids + "\nendstream\nendobj\n");
    }
    // The codes of a font left unchanged read as nothing: they are taken out of its map.
    for (const std::size_t font : unchanged) {
        const auto codes = added.find(font);
        FontText* text = codes == added.end() ? nullptr : textOf(font);
        if (text)
            for (const auto& [glyph, code] : codes->second.codeOf)
                text->mappings.codes.erase(code);
    }

    // The pages: each text object of a font that took its codes and glyphs drawn anew.
    // A content stream whose lines cannot be edited keeps its text.
    std::map<std::size_t, QtPdfFile::LineEdits> edits; // by content
    for (const Pending& each : pending)
        if (!unchanged.contains(each.object.front().font))
            edits[each.object.front().content][each.object.front().lineStart] = {each.object.back().lineEnd,
                                                                                 each.plan.drawn(each.object)};
    for (const auto& [content, lines] : edits) {
        std::optional<std::vector<QtPdfFile::Replacement>> edited = file->editedContents({{content, lines}});
        if (!edited) {
            leftAsWritten("a page's content");
            continue;
        }
        std::move(edited->begin(), edited->end(), std::back_inserter(replacements));
    }
    for (const auto& [font, text] : fonts) {
        if (!text || !text->changed)
            continue;
        const std::string cmap = PdfCMap::rewritten(text->stream.data, text->mappings);
        replacements.push_back({text->stream.start, text->stream.end,
                                std::to_string(text->cmapObject) + " 0 obj\n<< /Length " + std::to_string(cmap.size())
                                    + " >>\nstream\n" + cmap + "\nendstream\nendobj\n"});
    }
    addedObjects = std::move(newObjects);
    return finish();
}

} // namespace mdfmt
