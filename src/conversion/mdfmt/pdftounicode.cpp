#include "pdftounicode.h"

#include "mdfmtlog.h"
#include "qtpdffile.h"

#include <QString>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace mdfmt {

namespace {

// The Latin and Armenian ligatures (U+FB00 to U+FB17: "fi" drawn as one glyph reads
// back as "ﬁ", and a reader's search for "first" misses it), and the Hebrew (U+FB1D to
// U+FB4F) and Arabic (U+FB50 to U+FDFF, U+FE70 to U+FEFF) presentation forms.
bool isPresentationForm(char16_t unit)
{
    return (unit >= 0xFB00 && unit <= 0xFB17) || (unit >= 0xFB1D && unit <= 0xFDFF) || (unit >= 0xFE70 && unit <= 0xFEFF);
}

bool isRightToLeftScript(QChar c)
{
    return c.script() == QChar::Script_Arabic || c.script() == QChar::Script_Hebrew;
}

// The letters a presentation form stands for, in the order they are written: its
// compatibility decomposition, composed (lam-alef with hamza gives lam and alef with
// hamza). The isolated forms of Arabic marks decompose to a space before the mark;
// shaping draws such a glyph for the mark alone, so the space is left out.
std::u16string lettersOf(char16_t form)
{
    const QString letters = QString(QChar(form)).normalized(QString::NormalizationForm_KC);
    qsizetype start = 0;
    while (start + 1 < letters.size() && letters[start] == u' ')
        ++start;
    return std::u16string(reinterpret_cast<const char16_t*>(letters.utf16()) + start,
                          std::size_t(letters.size() - start));
}

// The words of a line of a CMap, the brackets of an array each a word of its own.
std::vector<std::string_view> cmapWords(std::string_view line)
{
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++at;
            continue;
        }
        if (c == '[' || c == ']') {
            found.push_back(line.substr(at++, 1));
            continue;
        }
        const std::size_t end = std::min(line.find_first_of(" \t\r[]", at), line.size());
        found.push_back(line.substr(at, end - at));
        at = end;
    }
    return found;
}

using CodeMap = std::map<char16_t, std::u16string>;

// The mappings of a ToUnicode map with two-byte codes, between "endcodespacerange" and
// "endcmap": where they start and end, and what they say.
struct CMapMappings {
    std::size_t start = 0;
    std::size_t end = 0;
    CodeMap codes;
};

std::optional<CMapMappings> cmapMappings(std::string_view cmap)
{
    constexpr std::string_view rangesEnd = "endcodespacerange\n";
    CMapMappings mappings;
    const std::size_t ranges = cmap.find(rangesEnd);
    if (ranges == std::string_view::npos)
        return std::nullopt;
    mappings.start = ranges + rangesEnd.size();
    mappings.end = cmap.find("endcmap", mappings.start);
    if (mappings.end == std::string_view::npos)
        return std::nullopt;
    enum class Section { none, ranges, chars } section = Section::none;
    std::string_view rest = cmap.substr(mappings.start, mappings.end - mappings.start);
    while (!rest.empty()) {
        const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
        const std::vector<std::string_view> line = cmapWords(rest.substr(0, lineEnd));
        rest.remove_prefix(std::min(lineEnd + 1, rest.size()));
        if (line.empty())
            continue;
        if (line.size() == 2 && QtPdfFile::numberAt(line[0], 0)
            && (line[1] == "beginbfrange" || line[1] == "beginbfchar")) {
            if (section != Section::none)
                return std::nullopt;
            section = line[1] == "beginbfrange" ? Section::ranges : Section::chars;
            continue;
        }
        if (line.size() == 1 && (line[0] == "endbfrange" || line[0] == "endbfchar")) {
            if (section != (line[0] == "endbfrange" ? Section::ranges : Section::chars))
                return std::nullopt;
            section = Section::none;
            continue;
        }
        const std::optional<std::u16string> first = QtPdfFile::hexUnits(line[0]);
        if (!first || first->size() != 1)
            return std::nullopt;
        if (section == Section::chars) {
            const std::optional<std::u16string> text = line.size() == 2 ? QtPdfFile::hexUnits(line[1]) : std::nullopt;
            if (!text)
                return std::nullopt;
            mappings.codes[first->front()] = *text;
            continue;
        }
        if (section != Section::ranges || line.size() < 3)
            return std::nullopt;
        const std::optional<std::u16string> last = QtPdfFile::hexUnits(line[1]);
        if (!last || last->size() != 1 || last->front() < first->front())
            return std::nullopt;
        const char16_t from = first->front();
        const std::size_t count = std::size_t(last->front() - from) + 1;
        if (line[2] == "[") {
            // "[<d1> <d2> ... ]": one text for each code.
            if (line.size() != count + 4 || line.back() != "]")
                return std::nullopt;
            for (std::size_t index = 0; index < count; ++index) {
                const std::optional<std::u16string> text = QtPdfFile::hexUnits(line[3 + index]);
                if (!text)
                    return std::nullopt;
                mappings.codes[char16_t(from + index)] = *text;
            }
        } else {
            // One text for the first code; each code after it adds one to its last unit.
            std::optional<std::u16string> text = line.size() == 3 ? QtPdfFile::hexUnits(line[2]) : std::nullopt;
            if (!text || std::size_t(text->back()) + count > 0x10000)
                return std::nullopt;
            for (std::size_t index = 0; index < count; ++index) {
                mappings.codes[char16_t(from + index)] = *text;
                ++text->back();
            }
        }
    }
    if (section != Section::none)
        return std::nullopt;
    return mappings;
}

void appendHex(std::string& out, char16_t unit)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(unit >> shift) & 0xF];
}

// The map with its mappings written anew, one code to one text, in blocks of at most a
// hundred (the most a CMap block may hold).
std::string rewrittenCMap(std::string_view cmap, const CMapMappings& mappings)
{
    constexpr std::size_t blockSize = 100;
    std::string written(cmap.substr(0, mappings.start));
    std::size_t inBlock = 0;
    std::size_t left = mappings.codes.size();
    for (const auto& [code, text] : mappings.codes) {
        if (inBlock == 0)
            written += std::to_string(std::min(left, blockSize)) + " beginbfchar\n";
        written += '<';
        appendHex(written, code);
        written += "> <";
        for (const char16_t unit : text)
            appendHex(written, unit);
        written += ">\n";
        --left;
        if (++inBlock == blockSize || left == 0) {
            written += "endbfchar\n";
            inBlock = 0;
        }
    }
    written += cmap.substr(mappings.end);
    return written;
}

// Where the file's ToUnicode maps are: the object numbers that a font names after
// "/ToUnicode".
std::set<std::size_t> toUnicodeObjects(std::string_view pdf)
{
    constexpr std::string_view key = "/ToUnicode ";
    std::set<std::size_t> numbers;
    for (std::size_t at = pdf.find(key); at != std::string_view::npos; at = pdf.find(key, at + key.size())) {
        const auto number = QtPdfFile::numberAt(pdf, at + key.size());
        if (number && pdf.substr(number->second).starts_with(" 0 R"))
            numbers.insert(number->first);
    }
    return numbers;
}

// Whether a character bounds a run of letters: white space, the end of the text, or
// anything else that is neither letter nor mark.
bool boundsLetters(QStringView text, qsizetype at)
{
    if (at < 0 || at >= text.size())
        return true;
    const QChar c = text[at];
    return !c.isLetter() && !c.isMark();
}

// The letters that stand between `before` and `after` wherever the text holds the two
// with one to `most` letters (no white space) between them. A side left empty (the
// glyph began or ended a run of text) is the edge of a run of letters.
std::set<std::u16string> lettersBetween(QStringView text, QStringView before, QStringView after, qsizetype most)
{
    std::set<std::u16string> found;
    const auto add = [&](qsizetype start, qsizetype length) {
        const QStringView letters = text.mid(start, length);
        if (std::none_of(letters.begin(), letters.end(), [](QChar c) { return c.isSpace(); }))
            found.insert(
                std::u16string(reinterpret_cast<const char16_t*>(letters.utf16()), std::size_t(letters.size())));
    };
    if (!before.isEmpty()) {
        for (qsizetype at = text.indexOf(before); at >= 0; at = text.indexOf(before, at + 1)) {
            const qsizetype start = at + before.size();
            for (qsizetype length = 1; length <= most && start + length <= text.size(); ++length) {
                const bool ends =
                    after.isEmpty() ? boundsLetters(text, start + length) : text.mid(start + length).startsWith(after);
                if (ends) {
                    add(start, length);
                    break;
                }
            }
        }
    } else if (!after.isEmpty()) {
        for (qsizetype at = text.indexOf(after); at >= 0; at = text.indexOf(after, at + 1)) {
            for (qsizetype length = 1; length <= most && at - length >= 0; ++length) {
                if (boundsLetters(text, at - length - 1)) {
                    add(at - length, length);
                    break;
                }
            }
        }
    }
    return found;
}

// Letters for the glyphs of Hebrew and Arabic text that the maps leave out (a mark drawn
// together with another has no character of its own in the font): the letters that stand
// between the glyphs drawn before and after it, where the drawn text holds them, the same
// wherever the glyph is drawn. A glyph for which the text does not tell one answer stays
// without letters. Returns the maps that gained letters.
std::set<std::size_t> recoverLeftOut(std::map<std::size_t, CMapMappings>& maps,
                                     const std::map<std::size_t, std::size_t>& mapOfFont,
                                     const std::vector<QtPdfFile::TextObject>& objects, const QString& text)
{
    constexpr std::size_t contextGlyphs = 3;
    constexpr qsizetype mostLetters = 4;
    constexpr int mostUses = 16;
    struct Candidates {
        std::optional<std::set<std::u16string>> letters;
        int uses = 0;
    };
    std::map<std::pair<std::size_t, char16_t>, Candidates> found;
    const auto codesOf = [&](const QtPdfFile::ShownGlyph& glyph) -> CodeMap* {
        const auto map = mapOfFont.find(glyph.font);
        return map == mapOfFont.end() ? nullptr : &maps.at(map->second).codes;
    };
    // The letters of a glyph the maps give, when they give letters (a space ends the
    // context, as the edge of a text object does).
    const auto lettersOfGlyph = [&](const QtPdfFile::ShownGlyph& glyph) -> std::optional<QString> {
        const CodeMap* codes = codesOf(glyph);
        const auto entry = codes ? codes->find(glyph.code) : CodeMap::const_iterator();
        if (!codes || glyph.code == 0 || entry == codes->end() || entry->second.empty())
            return std::nullopt;
        const QString letters = QString::fromUtf16(entry->second.data(), qsizetype(entry->second.size()));
        if (std::any_of(letters.begin(), letters.end(), [](QChar c) { return c.isSpace() || c.isNull(); }))
            return std::nullopt;
        return letters;
    };
    for (const QtPdfFile::TextObject& object : objects) {
        for (std::size_t index = 0; index < object.size(); ++index) {
            const QtPdfFile::ShownGlyph& glyph = object[index];
            const CodeMap* codes = codesOf(glyph);
            if (!codes || glyph.code == 0 || codes->contains(glyph.code))
                continue;
            Candidates& candidates = found[{mapOfFont.at(glyph.font), glyph.code}];
            if (candidates.uses == mostUses || (candidates.letters && candidates.letters->empty()))
                continue;
            QString before;
            for (std::size_t other = index; other > 0 && index - other < contextGlyphs; --other) {
                const std::optional<QString> letters = lettersOfGlyph(object[other - 1]);
                if (!letters)
                    break;
                before.prepend(*letters);
            }
            QString after;
            for (std::size_t other = index + 1; other < object.size() && other - index <= contextGlyphs; ++other) {
                const std::optional<QString> letters = lettersOfGlyph(object[other]);
                if (!letters)
                    break;
                after.append(*letters);
            }
            const QString context = before + after;
            if (std::none_of(context.begin(), context.end(), isRightToLeftScript))
                continue;
            const std::set<std::u16string> here = lettersBetween(text, before, after, mostLetters);
            if (here.empty())
                continue; // the text does not hold this context as drawn (a run cut by a change of format)
            ++candidates.uses;
            if (!candidates.letters) {
                candidates.letters = here;
                continue;
            }
            std::set<std::u16string> both;
            std::set_intersection(candidates.letters->begin(), candidates.letters->end(), here.begin(), here.end(),
                                  std::inserter(both, both.begin()));
            candidates.letters = std::move(both);
        }
    }
    std::set<std::size_t> changed;
    for (const auto& [glyph, candidates] : found) {
        if (!candidates.letters || candidates.letters->size() != 1)
            continue;
        maps.at(glyph.first).codes[glyph.second] = *candidates.letters->begin();
        changed.insert(glyph.first);
    }
    return changed;
}

} // namespace

void PdfToUnicode::DrawnText::add(QStringView block)
{
    bool rightToLeft = false;
    for (const QChar c : block) {
        if (isPresentationForm(c.unicode()))
            m_heldForms.insert(c.unicode());
        rightToLeft = rightToLeft || isRightToLeftScript(c);
    }
    if (rightToLeft) {
        m_rightToLeftBlocks += block;
        m_rightToLeftBlocks += u'\n';
    }
}

std::string PdfToUnicode::restoreLetters(std::string pdf, const DrawnText& text)
{
    const std::set<std::size_t> numbers = toUnicodeObjects(pdf);
    if (numbers.empty())
        return pdf;
    const std::optional<QtPdfFile> file = QtPdfFile::read(pdf);
    if (!file) {
        qCWarning(lcMdfmt) << "PDF text: the writer's cross-reference table is not as expected; glyphs keep the"
                              " text the fonts give them";
        return pdf;
    }

    std::map<std::size_t, QtPdfFile::PlainStream> objects;
    std::map<std::size_t, CMapMappings> maps;
    std::set<std::size_t> changed;
    for (const std::size_t number : numbers) {
        const std::optional<QtPdfFile::PlainStream> object = file->plainStream(number);
        std::optional<CMapMappings> mappings = object ? cmapMappings(object->data) : std::nullopt;
        if (!mappings) {
            qCWarning(lcMdfmt) << "PDF text: ToUnicode map" << number << "is not as expected; left as it is";
            continue;
        }
        for (auto& [code, letters] : mappings->codes) {
            if (letters.size() != 1 || !isPresentationForm(letters.front())
                || text.m_heldForms.contains(letters.front()))
                continue;
            std::u16string restored = lettersOf(letters.front());
            if (restored != letters) {
                letters = std::move(restored);
                changed.insert(number);
            }
        }
        objects.emplace(number, *object);
        maps.emplace(number, std::move(*mappings));
    }

    // Glyphs left out of the maps are looked for only where Hebrew or Arabic is drawn.
    if (!text.m_rightToLeftBlocks.isEmpty()) {
        if (const std::optional<std::vector<QtPdfFile::TextObject>> shown = file->textObjects()) {
            std::map<std::size_t, std::size_t> mapOfFont;
            for (const QtPdfFile::TextObject& object : *shown) {
                for (const QtPdfFile::ShownGlyph& glyph : object) {
                    if (mapOfFont.contains(glyph.font))
                        continue;
                    const std::optional<std::string_view> font = file->dictionary(glyph.font);
                    const std::optional<std::size_t> map =
                        font ? QtPdfFile::reference(*font, "/ToUnicode ") : std::nullopt;
                    if (map && maps.contains(*map))
                        mapOfFont.emplace(glyph.font, *map);
                }
            }
            changed.merge(recoverLeftOut(maps, mapOfFont, *shown, text.m_rightToLeftBlocks));
        } else {
            qCWarning(lcMdfmt) << "PDF text: the pages' content is not as expected; glyphs the fonts give no text"
                                  " stay without";
        }
    }
    if (changed.empty())
        return pdf;

    std::vector<QtPdfFile::Replacement> replacements;
    for (const std::size_t number : changed) {
        const QtPdfFile::PlainStream& object = objects.at(number);
        const std::string cmap = rewrittenCMap(object.data, maps.at(number));
        replacements.push_back({object.start, object.end,
                                std::to_string(number) + " 0 obj\n<< /Length " + std::to_string(cmap.size())
                                    + " >>\nstream\n" + cmap + "\nendstream\nendobj\n"});
    }
    std::optional<std::string> rewritten = file->withReplaced(std::move(replacements));
    if (!rewritten) {
        qCWarning(lcMdfmt) << "PDF text: the file grew past what its cross-reference table can say; left as it is";
        return pdf;
    }
    return std::move(*rewritten);
}

} // namespace mdfmt
