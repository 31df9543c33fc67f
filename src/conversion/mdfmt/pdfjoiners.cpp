#include "pdfjoiners.h"

#include "mdfmtlog.h"
#include "pdfcmap.h"
#include "pdfrighttoleftspaces.h"
#include "qtpdffile.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace mdfmt {

namespace {

constexpr char16_t nonJoiner = 0x200C;
constexpr char16_t joiner = 0x200D;
// How far a glyph added to the text is moved from the glyph it stands by.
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

bool isMark(QChar c)
{
    return c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining
        || c.category() == QChar::Mark_Enclosing;
}

bool isMarks(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isMark);
}

// A text cut into its letters, each with the marks after it; nothing when it holds
// anything else, or a letter that is not written from right to left.
std::vector<std::u16string> rightToLeftLetters(const std::u16string& text)
{
    std::vector<std::u16string> letters;
    for (const char16_t unit : text) {
        const QChar c(unit);
        if (isMark(c) && !letters.empty()) {
            letters.back() += unit;
        } else if (c.direction() == QChar::DirR || c.direction() == QChar::DirAL) {
            letters.emplace_back(1, unit);
        } else {
            return {};
        }
    }
    return letters;
}

// Enough digits that a move and its undoing add up to the move Qt wrote.
std::string number(double value)
{
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 8);
    return std::string(digits, written.ptr);
}

// A font's ToUnicode map and the font object that draws its glyphs (the descendant).
struct FontMaps {
    std::size_t cmapObject = 0;
    std::size_t descendant = 0;
    PdfCMap::Mappings mappings;
    QtPdfFile::PlainStream stream;
};

// A code a font gains: the text it reads as, the code whose glyph it draws, its width.
struct NewCode {
    std::u16string reads;
    char16_t drawsAs = 0;
    long width = 0;
    auto operator<=>(const NewCode&) const = default;
};

// What a glyph's line becomes: the code of its own it is drawn with (if any), how far it
// moves, and the glyphs added right after it (letters, and a space where one is wanted).
struct LineEdit {
    std::optional<NewCode> code;
    double moveBy = 0;
    std::vector<NewCode> added;
    std::optional<NewCode> spaceAfter;
    // Whether the glyphs added are drawn invisibly (a font without a space glyph draws
    // them as the glyph they stand by).
    bool invisible = false;
};

// What a font gains: codes of its own, and texts for codes it has.
struct FontChanges {
    std::map<NewCode, char16_t> codeOf;
    std::map<char16_t, std::u16string> reads;
};

// Each code's width in a CIDFont's width array; nothing for an array written otherwise.
std::optional<std::map<char16_t, long>> widthsIn(std::string_view cidFont)
{
    const auto array = QtPdfFile::widthArray(cidFont);
    const auto written = array ? QtPdfFile::widths(cidFont.substr(array->first, array->second - array->first)) : std::nullopt;
    if (!written)
        return std::nullopt;
    std::map<char16_t, long> widths;
    for (const auto& [code, width] : *written) {
        bool ok = false;
        const double value = QByteArray(width.data(), qsizetype(width.size())).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        widths[char16_t(code)] = long(value);
    }
    return widths;
}

} // namespace

std::string PdfJoiners::keep(std::string pdf, const PdfToUnicode::DrawnText& text)
{
    if (text.m_joinerBlocks.isEmpty() && text.m_rightToLeftBlocks.isEmpty())
        return pdf;
    const auto warn = [](const char* what) {
        qCWarning(lcMdfmt) << "PDF text:" << what << "is not as expected; some letters stay out of the text";
    };
    const std::optional<QtPdfFile> file = QtPdfFile::read(pdf);
    const std::optional<std::vector<QtPdfFile::TextObject>> objects = file ? file->textObjects() : std::nullopt;
    if (!objects) {
        warn("the file");
        return pdf;
    }

    // Each font's map and widths, read once.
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
    const auto textOf = [&](const QtPdfFile::ShownGlyph& glyph) {
        const std::optional<std::u16string> letters = lettersOf(glyph);
        return letters ? QString::fromStdU16String(*letters) : QString();
    };

    // Each code's width in its font's width array, each font's read once.
    std::map<std::size_t, std::optional<std::map<char16_t, long>>> widthsOf;
    const auto widthOf = [&](const QtPdfFile::ShownGlyph& glyph) -> std::optional<long> {
        auto known = widthsOf.find(glyph.font);
        if (known == widthsOf.end()) {
            std::optional<std::map<char16_t, long>> widths;
            const FontMaps* maps = mapsOf(glyph.font);
            const std::optional<std::string_view> descendant = maps ? file->dictionary(maps->descendant) : std::nullopt;
            if (descendant)
                widths = widthsIn(*descendant);
            known = widthsOf.emplace(glyph.font, std::move(widths)).first;
        }
        if (!known->second)
            return std::nullopt;
        const auto width = known->second->find(glyph.code);
        return width == known->second->end() ? 0 : width->second;
    };
    // Where each glyph of a text object starts on its line, and ends (nothing where its
    // width is not known).
    const auto startsOf = [](const QtPdfFile::TextObject& object) {
        std::vector<double> starts;
        double x = 0;
        for (const QtPdfFile::ShownGlyph& glyph : object)
            starts.push_back(x += glyph.x);
        return starts;
    };
    const auto endOf = [&](const QtPdfFile::ShownGlyph& glyph, double start) -> std::optional<double> {
        const std::optional<long> width = widthOf(glyph);
        if (!width || glyph.size <= 0)
            return std::nullopt;
        return start + double(*width) * glyph.size / 1000;
    };

    std::map<const QtPdfFile::ShownGlyph*, LineEdit> edits;
    std::map<std::size_t, FontChanges> changes;

    // Zero-width joiners and non-joiners: shaping draws each as the space glyph with no
    // advance, which readers take for a space. One at the end of a run reads with the
    // letters of the run drawn next to it on its line (a part of a word in bold, "نامه‌**ها**"),
    // and one drawn alone with the runs drawn before and after it (a Latin word that a
    // right-to-left word goes on from, "API‌های", drawn first: see PdfRunOrder).
    const QString& drawn = text.m_joinerBlocks;
    for (std::size_t at = 0; at < objects->size() && !drawn.isEmpty(); ++at) {
        const QtPdfFile::TextObject& object = (*objects)[at];
        const QtPdfFile::TextObject* previousRun =
            at > 0 && PdfRightToLeftSpaces::onOneLine(object, (*objects)[at - 1]) ? &(*objects)[at - 1] : nullptr;
        const QtPdfFile::TextObject* nextRun =
            at + 1 < objects->size() && PdfRightToLeftSpaces::onOneLine(object, (*objects)[at + 1])
            ? &(*objects)[at + 1]
            : nullptr;
        for (std::size_t index = 0; index < object.size(); ++index) {
            const QtPdfFile::ShownGlyph& glyph = object[index];
            const std::optional<std::u16string> letters = lettersOf(glyph);
            if (!glyph.placed() || !letters || !isBlank(*letters))
                continue;
            // No advance: in a right-to-left run it stands where the glyph before it
            // does, in a left-to-right one the glyph after it stands where it does. Drawn
            // alone, it stands where a glyph of one run beside it starts and one of the
            // other ends; first in a right-to-left run, where the run with the word's
            // letters before it ends (see PdfRightToLeftSpaces::joinedAtStart).
            const QtPdfFile::ShownGlyph* next = index + 1 < object.size() ? &object[index + 1] : nullptr;
            const bool rightToLeft = index > 0 && glyph.x == 0 && glyph.y == 0;
            const bool leftToRight = next && next->placed() && next->x == 0 && next->y == 0;
            const bool alone = object.size() == 1 && previousRun && nextRun && [&] {
                const double tolerance = 0.002 * std::max(glyph.size, 1.0);
                const auto meets = [&](const QtPdfFile::TextObject& run, bool atStart) {
                    if (!std::all_of(run.begin(), run.end(), [](const auto& other) { return other.placed(); }))
                        return false;
                    const std::vector<double> starts = startsOf(run);
                    for (std::size_t other = 0; other < run.size(); ++other) {
                        const std::optional<double> x = atStart ? starts[other] : endOf(run[other], starts[other]);
                        if (x && std::abs(*x - glyph.x) < tolerance)
                            return true;
                    }
                    return false;
                };
                return (meets(*previousRun, true) && meets(*nextRun, false))
                    || (meets(*previousRun, false) && meets(*nextRun, true));
            }();
            const std::optional<std::size_t> joined =
                index == 0 ? PdfRightToLeftSpaces::joinedAtStart(*objects, at, textOf) : std::nullopt;
            if (!rightToLeft && !leftToRight && !alone && !joined)
                continue;
            const QtPdfFile::TextObject* runBefore =
                index > 0 ? nullptr : joined ? &(*objects)[*joined] : previousRun;
            QString before;
            for (std::size_t other = index; other > 0 && index - other < contextGlyphs; --other) {
                const std::optional<std::u16string> text = lettersOf(object[other - 1]);
                if (!text || !isLetters(*text))
                    break;
                before.prepend(QString::fromStdU16String(*text));
            }
            for (std::size_t other = runBefore ? runBefore->size() : 0;
                 other > 0 && runBefore->size() - other < contextGlyphs; --other) {
                const std::optional<std::u16string> text = lettersOf((*runBefore)[other - 1]);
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
            for (std::size_t other = 0; nextRun && !next && other < nextRun->size() && other < contextGlyphs; ++other) {
                const std::optional<std::u16string> text = lettersOf((*nextRun)[other]);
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
            double moveBy = rightToLeft || joined ? -nudge : nudge;
            if (alone) {
                // Into the glyph drawn before it where that is a Latin letter, whose end
                // MuPDF takes the next glyph from; into the glyph drawn after it otherwise.
                moveBy = -nudge;
                const QtPdfFile::ShownGlyph& last = previousRun->back();
                const QString lastText = textOf(last);
                const std::optional<double> end =
                    lastText.isEmpty() ? std::nullopt : endOf(last, startsOf(*previousRun).back());
                if (end && lastText.front().direction() == QChar::DirL)
                    moveBy = *end - nudge - glyph.x;
            }
            LineEdit& edit = edits[&glyph];
            edit.code = NewCode{std::u16string(1, asNonJoiner ? nonJoiner : joiner), glyph.code, 0};
            edit.moveBy += moveBy;
            if (next && next->placed())
                edits[next].moveBy -= moveBy;
        }
    }

    if (!text.m_rightToLeftBlocks.isEmpty()) {
        // A glyph drawn for several right-to-left letters (lam with alef): poppler lays its
        // letters out from left to right and reads the line from the right, so it gives
        // them the other way round, and MuPDF gives them in the order of the map. The
        // glyph reads as its first letter, and each further one follows it as the font's
        // space glyph, no width, a twentieth of a unit further left: both readers then take
        // the letters one glyph each, in order.
        std::map<std::pair<std::size_t, char16_t>, std::vector<std::pair<const QtPdfFile::ShownGlyph*,
                                                                          const QtPdfFile::ShownGlyph*>>>
            ligatures;
        std::set<std::pair<std::size_t, char16_t>> unsplit;
        // Marks over or under their letter have no width: poppler, which places each glyph
        // where it stands and as wide as the PDF says, finds a gap between the mark and the
        // glyph right of it, and reads a space there ("تلقائي ًا"). A mark that stands left
        // of its letter's start is drawn with a code of its own, as wide as reaches it.
        for (const QtPdfFile::TextObject& object : *objects) {
            const bool rightToLeft = PdfRightToLeftSpaces::isRightToLeft(object, textOf);
            double x = 0;
            std::vector<double> xs(object.size());
            for (std::size_t index = 0; index < object.size(); ++index)
                xs[index] = x += object[index].x;
            for (std::size_t index = 0; index < object.size(); ++index) {
                const QtPdfFile::ShownGlyph& glyph = object[index];
                const std::optional<std::u16string> letters = lettersOf(glyph);
                if (!letters)
                    continue;
                const std::pair key{glyph.font, glyph.code};
                if (isMarks(QString::fromStdU16String(*letters))) {
                    std::size_t base = index;
                    while (base > 0 && isMarks(textOf(object[base - 1])))
                        --base;
                    const std::optional<long> width = widthOf(glyph);
                    if (!rightToLeft || !glyph.placed() || base == 0 || !width || glyph.size <= 0)
                        continue;
                    // As far as its letter's start: wider, it would overlap its letter, and
                    // poppler takes overlapping glyphs for lines of their own.
                    const double reach = (xs[base - 1] - xs[index]) * 1000 / glyph.size;
                    if (reach > double(*width) + 1 && reach < 0xFFFF)
                        edits[&glyph].code = NewCode{*letters, glyph.code, long(reach)};
                    continue;
                }
                const std::vector<std::u16string> parts = rightToLeftLetters(*letters);
                if (parts.size() < 2)
                    continue;
                const QtPdfFile::ShownGlyph* next = index + 1 < object.size() ? &object[index + 1] : nullptr;
                if (!glyph.placed() || (next && !next->placed()))
                    unsplit.insert(key);
                else
                    ligatures[key].push_back({&glyph, next});
            }
        }
        // The code of a font's space glyph: the first its map gives as a space or tab. A font
        // without one draws the glyphs added as the glyph they follow, invisibly.
        const auto blankOf = [&](std::size_t font) -> std::optional<char16_t> {
            if (const FontMaps* maps = mapsOf(font))
                for (const auto& [code, letters] : maps->mappings.codes)
                    if (code != 0 && isBlank(letters))
                        return code;
            return std::nullopt;
        };
        for (const auto& [key, places] : ligatures) {
            FontMaps* maps = mapsOf(key.first);
            const std::optional<char16_t> blank = blankOf(key.first);
            if (!maps || unsplit.contains(key))
                continue;
            FontChanges& font = changes[key.first];
            const std::vector<std::u16string> parts = rightToLeftLetters(maps->mappings.codes.at(key.second));
            font.reads[key.second] = parts.front();
            for (const auto& [glyph, next] : places) {
                LineEdit& edit = edits[glyph];
                for (auto part = parts.begin() + 1; part != parts.end(); ++part)
                    edit.added.push_back(NewCode{*part, blank.value_or(key.second), 0});
                edit.invisible = !blank;
                if (next)
                    edits[next].moveBy += nudge * double(parts.size() - 1);
            }
        }
        // Runs drawn one after the other where MuPDF would join a right-to-left letter to
        // the next run's first, and neither has a space to draw there (a line's number
        // after its last word, "چهارشنبه۱"): the run ends with a space, drawn where its
        // last glyph is.
        for (std::size_t index = 0; index < objects->size(); ++index) {
            const QtPdfFile::TextObject& object = (*objects)[index];
            if (object.empty() || !object.back().placed() || !PdfRightToLeftSpaces::joinsNext(*objects, index, textOf))
                continue;
            const std::optional<char16_t> blank = blankOf(object.back().font);
            LineEdit& edit = edits[&object.back()];
            edit.spaceAfter = NewCode{u" ", blank.value_or(object.back().code), 0};
            edit.invisible = !blank;
        }
    }
    if (edits.empty())
        return pdf;

    // The highest code each font draws: glyphs the ToUnicode maps leave out have codes
    // too, above those the maps name.
    std::map<std::size_t, std::size_t> highest;
    for (const QtPdfFile::TextObject& object : *objects)
        for (const QtPdfFile::ShownGlyph& glyph : object)
            highest[glyph.font] = std::max(highest[glyph.font], std::size_t(glyph.code));
    // The texts each font gets codes for.
    for (const auto& [glyph, edit] : edits) {
        FontChanges& font = changes[glyph->font];
        if (edit.code)
            font.codeOf.emplace(*edit.code, 0);
        for (const NewCode& added : edit.added)
            font.codeOf.emplace(added, 0);
        if (edit.spaceAfter)
            font.codeOf.emplace(*edit.spaceAfter, 0);
    }

    std::vector<QtPdfFile::Replacement> replacements;
    std::vector<std::string> newObjects;
    std::set<std::size_t> unchanged; // fonts left as they were
    for (auto& [font, change] : changes) {
        if (change.codeOf.empty() && change.reads.empty())
            continue;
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
        const std::size_t widthsAt = descendant ? descendant->find("/W [") : std::string_view::npos;
        if (mapEnd == std::string_view::npos || (!identity && !oldMap) || !descendantRange
            || maps->mappings.codes.empty()) {
            warn("a font");
            unchanged.insert(font);
            continue;
        }
        // The first code no glyph of the font has: above every code it draws and every code
        // its map names.
        std::size_t first = std::max(std::size_t(maps->mappings.codes.rbegin()->first), highest[font]) + 1;
        if (oldMap)
            first = std::max(first, oldMap->data.size() / 2);
        if (first + change.codeOf.size() > 0xFFFF) {
            unchanged.insert(font);
            continue;
        }
        char16_t code = char16_t(first);
        for (auto& [added, assigned] : change.codeOf) {
            assigned = code++;
            maps->mappings.codes[assigned] = added.reads;
        }
        for (const auto& [existing, letters] : change.reads)
            maps->mappings.codes[existing] = letters;
        std::string dictionary(*descendant);
        const auto array = QtPdfFile::widthArray(dictionary);
        const std::size_t close = array ? array->second : dictionary.size();
        if ((widthsAt != std::string_view::npos && !array)
            || (widthsAt == std::string_view::npos && dictionary.rfind(">>") == std::string::npos)) {
            warn("a font's widths");
            unchanged.insert(font);
            continue;
        }
        if (!change.codeOf.empty()) {
            std::string widths = std::to_string(first) + " [";
            for (const auto& [added, assigned] : change.codeOf)
                widths += std::to_string(added.width) + (assigned + 1 == code ? "" : " ");
            widths += ']';
            if (widthsAt != std::string_view::npos)
                dictionary.insert(close, widths + "\n");
            else
                dictionary.insert(dictionary.rfind(">>"), "/W [" + widths + "]\n");
            // Which glyph each code draws: the same one for the old codes, the one of the code
            // they draw as for the new.
            const auto glyphOf = [&](std::size_t cid) -> std::size_t {
                if (!oldMap)
                    return cid;
                if (2 * cid + 1 >= oldMap->data.size())
                    return 0;
                return (std::size_t(std::uint8_t(oldMap->data[2 * cid])) << 8) | std::uint8_t(oldMap->data[2 * cid + 1]);
            };
            std::vector<std::size_t> drawsAs(std::size_t(code) - first);
            for (const auto& [added, assigned] : change.codeOf)
                drawsAs[assigned - first] = added.drawsAs;
            std::string gids;
            for (std::size_t cid = 0; cid < std::size_t(code); ++cid) {
                const std::size_t gid = glyphOf(cid < first ? cid : drawsAs[cid - first]);
                gids += char((gid >> 8) & 0xFF);
                gids += char(gid & 0xFF);
            }
            const std::size_t mapObject = file->objectCount() + newObjects.size();
            newObjects.push_back(std::to_string(mapObject) + " 0 obj\n<< /Length " + std::to_string(gids.size())
                                 + " >>\nstream\n" + gids + "\nendstream\nendobj\n");
            const std::size_t mapIn = dictionary.find(mapKey);
            dictionary.replace(mapIn, dictionary.find('\n', mapIn) - mapIn, "/CIDToGIDMap " + std::to_string(mapObject) + " 0 R");
        }
        replacements.push_back({descendantRange->first, descendantRange->second,
                                std::to_string(maps->descendant) + " 0 obj\n" + dictionary + "endobj\n"});
        if (!change.codeOf.empty() || !change.reads.empty()) {
            const std::string cmap = PdfCMap::rewritten(maps->stream.data, maps->mappings);
            replacements.push_back({maps->stream.start, maps->stream.end,
                                    std::to_string(maps->cmapObject) + " 0 obj\n<< /Length "
                                        + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream\nendobj\n"});
        }
    }

    // The pages: each glyph line drawn with its code, moved, and followed by the glyphs
    // added after it.
    std::map<std::size_t, QtPdfFile::LineEdits> lines; // content, start
    for (const auto& [glyph, edit] : edits) {
        if (unchanged.contains(glyph->font))
            continue;
        const std::optional<QByteArray>& data = file->streamData(glyph->content);
        if (!data) {
            warn("a page's content");
            return pdf;
        }
        // Text is drawn invisibly in render mode 3; the mode before is drawn again after.
        std::string mode = "0";
        if (edit.invisible) {
            const std::string_view drawn(data->constData(), std::size_t(data->size()));
            const std::size_t set = drawn.rfind(" Tr\n", glyph->lineStart);
            const std::size_t ended = drawn.rfind("ET\n", glyph->lineStart);
            if (set != std::string_view::npos && (ended == std::string_view::npos || set > ended)) {
                std::size_t start = set;
                while (start > 0 && drawn[start - 1] >= '0' && drawn[start - 1] <= '9')
                    --start;
                if (start < set)
                    mode = std::string(drawn.substr(start, set - start));
            }
        }
        const auto font = changes.find(glyph->font);
        std::string line = number(glyph->x + edit.moveBy) + ' ' + number(glyph->y) + " Td <";
        PdfCMap::appendHex(line, edit.code ? font->second.codeOf.at(*edit.code) : glyph->code);
        line += "> Tj";
        if (edit.invisible)
            line += "\n3 Tr";
        for (const NewCode& added : edit.added) {
            line += '\n' + number(-nudge) + " 0 Td <";
            PdfCMap::appendHex(line, font->second.codeOf.at(added));
            line += "> Tj";
        }
        if (edit.spaceAfter) {
            line += "\n0 0 Td <";
            PdfCMap::appendHex(line, font->second.codeOf.at(*edit.spaceAfter));
            line += "> Tj";
        }
        if (edit.invisible)
            line += '\n' + mode + " Tr";
        lines[glyph->content][glyph->lineStart] = {glyph->lineEnd, line};
    }

    std::optional<std::vector<QtPdfFile::Replacement>> pages = file->editedContents(lines);
    if (!pages) {
        warn("a page's content");
        return pdf;
    }
    std::move(pages->begin(), pages->end(), std::back_inserter(replacements));
    if (replacements.empty())
        return pdf;
    std::optional<std::string> rewritten = file->withReplaced(std::move(replacements), newObjects);
    if (!rewritten) {
        warn("the cross-reference table");
        return pdf;
    }
    return std::move(*rewritten);
}

} // namespace mdfmt
