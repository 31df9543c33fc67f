#include "pdfclustertext.h"

#include "mdfmtlog.h"
#include "pdfcmap.h"
#include "pdfmarkadvances.h"
#include "pdfrighttoleftmarks.h"
#include "pdfrighttoleftspaces.h"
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

// How far past the end of its letter a mark may stand, in ems, before readers take the
// gap for a space.
constexpr double gapBeforeMark = 0.1;

std::string number(double value)
{
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 8);
    return std::string(digits, written.ptr);
}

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

// The glyphs a font gains, made of the glyphs it has (numbered after its own), and the
// size of its em in font units.
struct FontGlyphs {
    std::uint32_t first = 0;
    std::uint32_t unitsPerEm = 0;
    std::vector<TrueTypeComposites::Glyph> glyphs;
    std::map<TrueTypeComposites::Glyph, std::uint32_t> numberOf;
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

// The order in which a cluster's glyphs, read one after the other, give its characters:
// each glyph's text taken where it comes next in the characters. Nothing when no order does.
std::optional<std::vector<std::uint32_t>> readingOrder(const std::vector<QString>& parts, const QString& text,
                                                       QString::NormalizationForm form)
{
    const QString target = text.normalized(form);
    std::vector<QString> normal;
    for (const QString& part : parts)
        normal.push_back(part.normalized(form));
    std::vector<bool> used(parts.size(), false);
    std::vector<std::uint32_t> order;
    qsizetype at = 0;
    while (order.size() < parts.size()) {
        bool found = false;
        for (std::uint32_t index = 0; index < normal.size() && !found; ++index) {
            if (used[index] || normal[index].isEmpty() || !QStringView(target).mid(at).startsWith(normal[index]))
                continue;
            used[index] = found = true;
            order.push_back(index);
            at += normal[index].size();
        }
        if (!found)
            return std::nullopt;
    }
    if (at != target.size())
        return std::nullopt;
    return order;
}

// A cluster's characters cut into `count` pieces in order, none empty, each of whole
// characters (a surrogate pair stays together): one for each glyph but the last, the
// rest for the last. One piece for each character when there are fewer characters than
// glyphs.
std::vector<std::u16string> piecesInTurn(const std::u16string& text, std::uint32_t count)
{
    std::vector<std::u16string> pieces;
    std::size_t at = 0;
    while (count > 0 && pieces.size() + 1 < count && at < text.size()) {
        const std::size_t length = QChar::isHighSurrogate(text[at]) && at + 1 < text.size() ? 2 : 1;
        pieces.push_back(text.substr(at, length));
        at += length;
    }
    if (at < text.size())
        pieces.push_back(text.substr(at));
    return pieces;
}

// How one text object is drawn anew: its glyphs in this order, each with the text it is
// to read as where that is not its code's (given a code of its own), glyphs drawn
// together with another as one glyph (and not on their own), and spans of ActualText
// over places in that order.
struct Plan {
    std::vector<std::size_t> order;
    std::vector<std::u16string> reads;
    std::map<std::size_t, std::vector<std::size_t>> joined;
    std::vector<bool> hidden;
    std::optional<double> size; // of the object's font
    std::vector<char16_t> codes;
    struct Span {
        std::size_t from = 0;
        std::size_t to = 0; // the last place it covers
        std::u16string text;
    };
    std::vector<Span> spans;
    // Glyphs drawn after a place's glyph that the object does not hold: each made of
    // glyphs of the font moved from where it stands (none: it draws nothing), reading as
    // its text, given its code once the font has the glyph.
    struct Extra {
        double x = 0;
        double y = 0;
        std::vector<std::pair<std::size_t, std::pair<double, double>>> parts; // glyph and where it stands
        std::u16string text;
        std::optional<char16_t> code;
    };
    std::map<std::size_t, std::vector<Extra>> extras;
    bool changed = false;
};

std::string actualText(const std::u16string& text)
{
    std::string hex = "<FEFF";
    for (const char16_t unit : text)
        PdfCMap::appendHex(hex, unit);
    return hex + '>';
}

// Where each glyph of a text object stands, from the start of its line.
struct Places {
    std::vector<double> x;
    std::vector<double> y;
    explicit Places(const QtPdfFile::TextObject& object)
        : x(object.size())
        , y(object.size())
    {
        double atX = 0;
        double atY = 0;
        for (std::size_t index = 0; index < object.size(); ++index) {
            x[index] = atX += object[index].x;
            y[index] = atY += object[index].y;
        }
    }
};

// The lines of a text object drawn by the plan, each glyph where it stood.
std::string drawn(const QtPdfFile::TextObject& object, const Plan& plan)
{
    const auto [x, y] = Places(object);
    std::string lines;
    double lastX = 0;
    double lastY = 0;
    for (std::size_t place = 0; place < plan.order.size(); ++place) {
        for (const Plan::Span& span : plan.spans)
            if (span.from == place)
                lines += "/Span << /ActualText " + actualText(span.text) + " >> BDC\n";
        const std::size_t glyph = plan.order[place];
        if (plan.hidden.empty() || !plan.hidden[glyph]) {
            lines += number(x[glyph] - lastX) + ' ' + number(y[glyph] - lastY) + " Td <";
            PdfCMap::appendHex(lines, plan.codes.empty() ? object[glyph].code : plan.codes[glyph]);
            lines += "> Tj\n";
            lastX = x[glyph];
            lastY = y[glyph];
        }
        if (const auto extras = plan.extras.find(glyph); extras != plan.extras.end()) {
            for (const Plan::Extra& extra : extras->second) {
                if (!extra.code)
                    continue;
                lines += number(extra.x - lastX) + ' ' + number(extra.y - lastY) + " Td <";
                PdfCMap::appendHex(lines, *extra.code);
                lines += "> Tj\n";
                lastX = extra.x;
                lastY = extra.y;
            }
        }
        for (const Plan::Span& span : plan.spans)
            if (span.to == place)
                lines += "EMC\n";
    }
    lines.pop_back();
    return lines;
}


// Plans the words of a run whose text needs more than its glyphs' maps. A cluster whose
// glyphs read, in the order drawn, otherwise than its characters (a vowel sign drawn
// before its consonant) has each glyph read as the part of its characters that stands
// at its place in reading order: the glyphs then give the characters in the order drawn,
// which is also their order on the line. Each word that holds such a cluster, or one the
// maps cannot tell, or a cluster of several glyphs (a mark drawn over its letter, which
// some readers put beside the word or on a line of its own), carries its characters as
// ActualText.
template<typename Letters, typename Advance>
void planWords(const QtPdfFile::TextObject& object, const std::vector<PdfGlyphCensus::Cluster>& clusters,
               const Letters& letters, const Advance& advance, Plan& plan)
{
    const auto [x, y] = Places(object);
    const bool leftToRight = x.back() > x.front();
    const auto isBlank = [](const std::u16string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return QChar(c).isSpace(); });
    };
    for (std::size_t first = 0; first < clusters.size();) {
        if (isBlank(clusters[first].text) || clusters[first].first + clusters[first].count > object.size()) {
            ++first;
            continue;
        }
        std::size_t end = first;
        while (end < clusters.size() && !isBlank(clusters[end].text)
               && clusters[end].first + clusters[end].count <= object.size()
               && (end == first || clusters[end].first == clusters[end - 1].first + clusters[end - 1].count))
            ++end;
        bool needed = false;
        std::u16string text;
        for (std::size_t index = first; index < end; ++index) {
            const PdfGlyphCensus::Cluster& cluster = clusters[index];
            text += cluster.text;
            // Readers that place each glyph where it stands put a mark drawn over its
            // letter's glyph beside the word, or on a line of its own.
            needed = needed || cluster.count > 1;
            std::vector<QString> parts;
            QString read;
            for (std::uint32_t glyph = 0; glyph < cluster.count; ++glyph) {
                parts.push_back(letters(object[cluster.first + glyph]));
                read += parts.back();
                needed = needed || std::abs(y[cluster.first + glyph] - y[clusters[first].first]) > 0.01;
            }
            const QString written = QString::fromStdU16String(cluster.text);
            if (read.normalized(QString::NormalizationForm_C) == written.normalized(QString::NormalizationForm_C))
                continue;
            // Zero-width joiners are PdfJoiners' to give.
            if (std::all_of(cluster.text.begin(), cluster.text.end(), [](char16_t c) { return c == 0x200C || c == 0x200D; }))
                continue;
            needed = true;
            std::optional<std::vector<std::uint32_t>> order = readingOrder(parts, written, QString::NormalizationForm_C);
            if (!order)
                order = readingOrder(parts, written, QString::NormalizationForm_D);
            // Thai's sara am is drawn as its nikhahit before the tone mark and its aa after.
            if (!order)
                order = readingOrder(parts, written, QString::NormalizationForm_KD);
            if (order) {
                for (std::uint32_t glyph = 0; glyph < cluster.count; ++glyph)
                    if ((*order)[glyph] != glyph)
                        plan.reads[cluster.first + glyph] = parts[(*order)[glyph]].toStdU16String();
                continue;
            }
            // No order of the glyphs' own letters gives the characters: a vowel drawn in
            // two parts around its consonant (Khmer's ោ as its េ before and its ា after)
            // stands for a character that neither part is. The glyphs then read as the
            // cluster's characters in turn, one piece each in the order drawn.
            const std::vector<std::u16string> pieces = piecesInTurn(cluster.text, cluster.count);
            for (std::uint32_t glyph = 0; glyph < pieces.size(); ++glyph)
                if (QString::fromStdU16String(pieces[glyph]) != parts[glyph])
                    plan.reads[cluster.first + glyph] = pieces[glyph];
            // More glyphs than characters (ដើ: ើ drawn as a part before ដ and one above it):
            // every glyph a reader takes gives at least one character, so the glyphs past
            // the last character's are drawn together with its glyph, as one.
            if (!pieces.empty() && pieces.size() < cluster.count) {
                const std::size_t last = cluster.first + pieces.size() - 1;
                plan.reads[last] = pieces.back();
                plan.hidden.resize(object.size(), false);
                for (std::size_t glyph = last + 1; glyph < cluster.first + cluster.count; ++glyph) {
                    plan.joined[last].push_back(glyph);
                    plan.hidden[glyph] = true;
                }
            }
        }
        // A mark that stands past the end of the letter before it (Khmer's ួ under a
        // narrow រ reaches beyond it) leaves a gap there, which readers take for a space:
        // it is drawn together with that letter.
        for (std::size_t index = first; index < end && leftToRight && plan.size; ++index) {
            const PdfGlyphCensus::Cluster& cluster = clusters[index];
            for (std::size_t glyph = cluster.first + 1; glyph < cluster.first + cluster.count; ++glyph) {
                const std::optional<double> markAdvance = advance(object[glyph]);
                const std::optional<double> letterAdvance = advance(object[glyph - 1]);
                if (!markAdvance || *markAdvance != 0 || !letterAdvance || *letterAdvance <= 0
                    || !(x[glyph] > x[glyph - 1] + *letterAdvance + gapBeforeMark * *plan.size)
                    || (!plan.hidden.empty() && (plan.hidden[glyph] || plan.hidden[glyph - 1])))
                    continue;
                const std::size_t base = glyph - 1;
                const auto textOf = [&](std::size_t at) {
                    return plan.reads[at].empty() ? letters(object[at]).toStdU16String() : plan.reads[at];
                };
                plan.reads[base] = textOf(base) + textOf(glyph);
                plan.hidden.resize(object.size(), false);
                plan.hidden[glyph] = true;
                plan.joined[base].push_back(glyph);
                needed = true;
            }
        }
        if (needed) {
            plan.spans.push_back({clusters[first].first, clusters[end - 1].first + clusters[end - 1].count - 1, text});
            plan.changed = true;
        }
        first = end;
    }
}

// The glyph each place of a plan that has others joined to it draws: one the font gains,
// made of them all where they stand (in font units, from the object's font size). The
// places are drawn apart again, as Qt drew them, where that cannot be said.
std::map<std::size_t, char16_t> joinedGlyphs(const QtPdfFile::TextObject& object, Plan& plan, FontGlyphs* glyphs)
{
    std::map<std::size_t, char16_t> drawnAt;
    if (plan.joined.empty())
        return drawnAt;
    const auto [x, y] = Places(object);
    for (const auto& [place, others] : plan.joined) {
        std::optional<std::uint32_t> number;
        TrueTypeComposites::Glyph glyph{{object[place].code, 0, 0}};
        bool fits = glyphs && plan.size;
        for (std::size_t other = 0; other < others.size() && fits; ++other) {
            const double dx = std::round((x[others[other]] - x[place]) * glyphs->unitsPerEm / *plan.size);
            const double dy = std::round((y[others[other]] - y[place]) * glyphs->unitsPerEm / *plan.size);
            fits = std::abs(dx) < 32768 && std::abs(dy) < 32768;
            glyph.push_back({object[others[other]].code, std::int16_t(fits ? dx : 0), std::int16_t(fits ? dy : 0)});
        }
        if (fits) {
            if (const auto known = glyphs->numberOf.find(glyph); known != glyphs->numberOf.end()) {
                number = known->second;
            } else if (glyphs->first + glyphs->glyphs.size() < 0xFFFF) {
                number = glyphs->first + std::uint32_t(glyphs->glyphs.size());
                glyphs->numberOf.emplace(glyph, *number);
                glyphs->glyphs.push_back(glyph);
            }
        }
        if (number) {
            drawnAt[place] = char16_t(*number);
            continue;
        }
        for (const std::size_t other : others)
            plan.hidden[other] = false;
    }
    return drawnAt;
}

// Draws the marks of a right-to-left object's letters after them, on their line (see
// PdfRightToLeftMarks): each mark's glyph moved back to where it stood, and the marks a
// letter's glyph draws read from a glyph that draws nothing.
void planMarks(const QtPdfFile::TextObject& object, const PdfRightToLeftMarks::Found& found, Plan& plan)
{
    if (found.empty() || !(object.front().size > 0))
        return;
    const auto [x, y] = Places(object);
    plan.size = object.front().size;
    plan.hidden.resize(object.size(), false);
    for (const PdfRightToLeftMarks::Letter& letter : found.letters)
        plan.reads[letter.glyph] = letter.text;
    std::map<std::size_t, int> after; // marks placed after each letter so far
    for (const PdfRightToLeftMarks::Mark& mark : found.marks) {
        Plan::Extra extra;
        const int count = ++after[mark.letter];
        extra.x = x[mark.letter] - count * PdfRightToLeftMarks::step * *plan.size;
        extra.y = y[mark.letter];
        if (mark.glyph) {
            extra.parts.push_back({*mark.glyph, {x[*mark.glyph], y[*mark.glyph]}});
            plan.hidden[*mark.glyph] = true;
        }
        extra.text = mark.text;
        plan.extras[mark.letter].push_back(std::move(extra));
    }
    plan.changed = true;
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
            if (object.size() < 2)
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
            Plan plan;
            for (std::size_t index = 0; index < object.size(); ++index)
                plan.order.push_back(index);
            plan.reads.assign(object.size(), {});

            std::u16string codes;
            for (const QtPdfFile::ShownGlyph& glyph : object)
                codes += glyph.code;
            if (const auto clusters = clustersOf.find({font, codes}); clusters != clustersOf.end()) {
                if (object.front().size > 0)
                    plan.size = object.front().size;
                const FontWidths& widths = widthsOf(font);
                const auto advance = [&](const QtPdfFile::ShownGlyph& glyph) -> std::optional<double> {
                    const std::optional<double> width = widths.width(glyph.code);
                    if (!plan.size || !width)
                        return std::nullopt;
                    return *width / 1000 * *plan.size;
                };
                planWords(object, *clusters->second, letters, advance, plan);
            } else {
                if (const auto order = PdfRightToLeftSpaces::order(*objects, std::size_t(&object - objects->data()),
                                                                   lettersOfAny)) {
                    plan.order = *order;
                    plan.changed = true;
                }
                if (gainedBy(font))
                    planMarks(object, PdfRightToLeftMarks::of(object, lettersOfAny), plan);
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
                : joinedGlyphs(each.object, each.plan, gainedBy(font));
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
                                                                                 drawn(each.object, each.plan)};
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
