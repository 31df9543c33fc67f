#include "pdftounicode.h"

#include "mdfmtlog.h"
#include "pdfcmap.h"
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
// U+FB4F) and Arabic (U+FB50 to U+FDFF, U+FE70 to U+FEFF) presentation forms. So are,
// for this purpose, the Kangxi radicals and the compatibility ideographs (U+2F00 to
// U+2FDF, U+F900 to U+FAFF): a Japanese face draws 日 and the radical ⽇ with one glyph,
// and its map names the radical.
bool isPresentationForm(char16_t unit)
{
    return (unit >= 0xFB00 && unit <= 0xFB17) || (unit >= 0xFB1D && unit <= 0xFDFF) || (unit >= 0xFE70 && unit <= 0xFEFF)
        || (unit >= 0x2F00 && unit <= 0x2FDF) || (unit >= 0xF900 && unit <= 0xFAFF);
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

// Whether a map gives a glyph a character of a font's own (a ligature of a letter and its
// point that the font reaches only through the Private Use Area): no letters at all.
bool isPrivateUse(const std::u16string& letters)
{
    return letters.size() == 1 && letters.front() >= 0xE000 && letters.front() <= 0xF8FF;
}

// Letters for the glyphs of Hebrew and Arabic text that the maps leave out (a mark drawn
// together with another has no character of its own in the font) or give a private
// character: the letters that stand
// between the glyphs drawn before and after it, where the drawn text holds them, the same
// wherever the glyph is drawn. A glyph for which the text does not tell one answer stays
// without letters. Returns the maps that gained letters.
std::set<std::size_t> recoverLeftOut(std::map<std::size_t, PdfCMap::Mappings>& maps,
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
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    const auto codesOf = [&](const QtPdfFile::ShownGlyph& glyph) -> PdfCMap::CodeMap* {
        const auto map = mapOfFont.find(glyph.font);
        return map == mapOfFont.end() ? nullptr : &maps.at(map->second).codes;
    };
    // The letters of a glyph the maps give, when they give letters (a space ends the
    // context, as the edge of a text object does).
    const auto lettersOfGlyph = [&](const QtPdfFile::ShownGlyph& glyph) -> std::optional<QString> {
        const PdfCMap::CodeMap* codes = codesOf(glyph);
        const auto entry = codes ? codes->find(glyph.code) : PdfCMap::CodeMap::const_iterator();
        if (!codes || glyph.code == 0 || entry == codes->end() || entry->second.empty() || isPrivateUse(entry->second))
            return std::nullopt;
        const QString letters = QString::fromUtf16(entry->second.data(), qsizetype(entry->second.size()));
        if (std::any_of(letters.begin(), letters.end(), [](QChar c) { return c.isSpace() || c.isNull(); }))
            return std::nullopt;
        return letters;
    };
    for (const QtPdfFile::TextObject& object : objects) {
        for (std::size_t index = 0; index < object.size(); ++index) {
            const QtPdfFile::ShownGlyph& glyph = object[index];
            const PdfCMap::CodeMap* codes = codesOf(glyph);
            if (!codes || glyph.code == 0 || (codes->contains(glyph.code) && !isPrivateUse(codes->at(glyph.code))))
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
            // Marks drawn apart from a letter's glyph come in the order the glyphs stand,
            // which may be another than the text's: both are compared decomposed.
            const QString beforeDecomposed = before.normalized(QString::NormalizationForm_D);
            const QString afterDecomposed = after.normalized(QString::NormalizationForm_D);
            std::set<std::u16string> here = lettersBetween(decomposed, beforeDecomposed, afterDecomposed, mostLetters);
            // A ligature after the glyph draws its letters around a mark of its own
            // (lam-alef with a fatha between them, drawn after shadda with fatha): the
            // text holds the glyph's letters before the first letter of what follows.
            if (here.empty() && afterDecomposed.size() > 1)
                here = lettersBetween(decomposed, beforeDecomposed, QStringView(afterDecomposed).left(1), mostLetters);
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
        const std::u16string& letters = *candidates.letters->begin();
        maps.at(glyph.first).codes[glyph.second] =
            QString::fromStdU16String(letters).normalized(QString::NormalizationForm_C).toStdU16String();
        changed.insert(glyph.first);
    }
    return changed;
}

} // namespace

void PdfToUnicode::DrawnText::add(QStringView block)
{
    bool rightToLeft = false;
    bool joiners = false;
    bool breaks = false;
    for (const QChar c : block) {
        if (isPresentationForm(c.unicode()))
            m_heldForms.insert(c.unicode());
        rightToLeft = rightToLeft || isRightToLeftScript(c);
        joiners = joiners || c == QChar(0x200C) || c == QChar(0x200D);
        breaks = breaks || c == QChar(0x200B);
    }
    if (breaks) {
        m_breakBlocks += block;
        m_breakBlocks += u'\n';
    }
    if (joiners) {
        m_joinerBlocks += block;
        m_joinerBlocks += u'\n';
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
    std::map<std::size_t, PdfCMap::Mappings> maps;
    std::set<std::size_t> changed;
    for (const std::size_t number : numbers) {
        const std::optional<QtPdfFile::PlainStream> object = file->plainStream(number);
        std::optional<PdfCMap::Mappings> mappings = object ? PdfCMap::read(object->data) : std::nullopt;
        if (!mappings) {
            qCWarning(lcMdfmt) << "PDF text: ToUnicode map" << number << "is not as expected; left as it is";
            continue;
        }
        // Every reader takes a map of one code to one text; not every one reads ranges.
        if (mappings->ranges)
            changed.insert(number);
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
        const std::string cmap = PdfCMap::rewritten(object.data, maps.at(number));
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
