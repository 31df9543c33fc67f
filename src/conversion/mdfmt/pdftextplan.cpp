#include "pdftextplan.h"

#include "pdfcmap.h"
#include "pdfrighttoleftspaces.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace mdfmt {

namespace {

// How far past the end of its letter a mark may stand, in ems, before readers take the
// gap for a space.
constexpr double gapBeforeMark = 0.1;

std::string decimalText(double value)
{
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 8);
    return std::string(digits, written.ptr);
}

std::string actualTextOf(const std::u16string& text)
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

} // namespace

PdfTextPlan::PdfTextPlan(const QtPdfFile::TextObject& object)
    : reads(object.size())
{
    for (std::size_t index = 0; index < object.size(); ++index)
        order.push_back(index);
}

// The lines of a text object drawn by the plan, each glyph where it stood.
std::string PdfTextPlan::drawn(const QtPdfFile::TextObject& object) const
{
    const PdfTextPlan& plan = *this;
    const auto [x, y] = Places(object);
    std::string lines;
    double lastX = 0;
    double lastY = 0;
    for (std::size_t place = 0; place < plan.order.size(); ++place) {
        for (const PdfTextPlan::Span& span : plan.spans)
            if (span.from == place)
                lines += "/Span << /ActualText " + actualTextOf(span.text) + " >> BDC\n";
        const std::size_t glyph = plan.order[place];
        if (plan.hidden.empty() || !plan.hidden[glyph]) {
            lines += decimalText(x[glyph] - lastX) + ' ' + decimalText(y[glyph] - lastY) + " Td <";
            PdfCMap::appendHex(lines, plan.codes.empty() ? object[glyph].code : plan.codes[glyph]);
            lines += "> Tj\n";
            lastX = x[glyph];
            lastY = y[glyph];
        }
        if (const auto extras = plan.extras.find(glyph); extras != plan.extras.end()) {
            for (const PdfTextPlan::Extra& extra : extras->second) {
                if (!extra.code)
                    continue;
                lines += decimalText(extra.x - lastX) + ' ' + decimalText(extra.y - lastY) + " Td <";
                PdfCMap::appendHex(lines, *extra.code);
                lines += "> Tj\n";
                lastX = extra.x;
                lastY = extra.y;
            }
        }
        for (const PdfTextPlan::Span& span : plan.spans)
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
void PdfTextPlan::planWords(const QtPdfFile::TextObject& object, const std::vector<PdfGlyphCensus::Cluster>& clusters,
                            const Letters& letters, const Advance& advance)
{
    PdfTextPlan& plan = *this;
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
            if (order) {
                for (std::uint32_t glyph = 0; glyph < cluster.count; ++glyph)
                    if ((*order)[glyph] != glyph)
                        plan.reads[cluster.first + glyph] = parts[(*order)[glyph]].toStdU16String();
                continue;
            }
            // No order of the glyphs' own letters gives the characters: a vowel drawn in
            // two parts around its consonant (Khmer's ោ as its េ before and its ា after),
            // or in two glyphs that read as other characters (Thai's sara am as a nikhahit
            // and an aa), stands for a character that neither part is. The glyphs then read as the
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
std::map<std::size_t, char16_t> PdfTextPlan::joinedGlyphs(const QtPdfFile::TextObject& object, FontGlyphs* glyphs)
{
    PdfTextPlan& plan = *this;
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
void PdfTextPlan::planMarks(const QtPdfFile::TextObject& object, const PdfRightToLeftMarks::Found& found)
{
    PdfTextPlan& plan = *this;
    if (found.empty() || !(object.front().size > 0))
        return;
    const auto [x, y] = Places(object);
    plan.size = object.front().size;
    plan.hidden.resize(object.size(), false);
    for (const PdfRightToLeftMarks::Letter& letter : found.letters)
        plan.reads[letter.glyph] = letter.text;
    std::map<std::size_t, int> after; // marks placed after each letter so far
    for (const PdfRightToLeftMarks::Mark& mark : found.marks) {
        PdfTextPlan::Extra extra;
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

// Shaping draws a paired sign of a right-to-left run ("(", "[", "{", "<", "«") as its
// mirror image, which is the font's glyph for the other sign of the pair, and the font's
// map gives that glyph as the other sign. Readers put the run's characters in the order
// written, but none mirrors a sign back: "(ספר)" would read ")ספר(". Each such glyph of
// a right-to-left run reads as the sign it was drawn for, through a code of its own.
void PdfTextPlan::planMirroredSigns(const std::vector<QtPdfFile::TextObject>& objects, std::size_t index,
                                    const Letters& letters)
{
    const QtPdfFile::TextObject& object = objects[index];
    if (!PdfRightToLeftSpaces::isRightToLeft(object, letters)
        && !(object.size() == 1 && PdfRightToLeftSpaces::amongRightToLeft(objects, index, letters)))
        return;
    for (std::size_t index = 0; index < object.size(); ++index) {
        if (!reads[index].empty())
            continue;
        const QString text = letters(object[index]);
        if (text.size() != 1 || !text.front().hasMirrored())
            continue;
        reads[index] = std::u16string(1, text.front().mirroredChar().unicode());
        changed = true;
    }
}

} // namespace mdfmt
