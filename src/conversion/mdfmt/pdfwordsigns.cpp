#include "pdfwordsigns.h"

#include "mdfmtlog.h"
#include "pdfcmap.h"
#include "pdffonttext.h"
#include "qtpdffile.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace mdfmt {

namespace {

// How far apart two glyphs may stand and still touch, in ems of their size: more than
// the roundings of their places and widths, less than any space.
constexpr double touchingEms = 0.02;

// A sign that the bidi algorithm sets by the text beside it: punctuation, a bracket, a
// mathematical or currency sign; no letter, digit, mark, space, joiner or emoji.
bool isEdgeSign(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier: return true;
    default: return false;
    }
}

// One text object where it stands on its line.
struct StandingRun {
    std::vector<double> starts; // each glyph's, from the line's start
    std::vector<double> ends;
    std::vector<std::u16string> texts; // what each reads as
    double left = 0;
    double right = 0; // where its rightmost glyph ends
    double y = 0;
    double size = 0;
    bool latin = false; // left-to-right letters, drawn from the left
    bool signs = false; // signs only
    bool fromTheRight = false; // each glyph drawn left of the one before

    std::u16string text() const
    {
        std::u16string all;
        for (const std::u16string& glyph : texts)
            all += glyph;
        return all;
    }
    // Its glyphs' texts in the order they stand from the left.
    std::u16string asItStands() const
    {
        std::vector<std::size_t> order(texts.size());
        for (std::size_t index = 0; index < order.size(); ++index)
            order[index] = index;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return starts[a] < starts[b]; });
        std::u16string all;
        for (const std::size_t index : order)
            all += texts[index];
        return all;
    }
    bool onLineWith(const StandingRun& other) const
    {
        return std::abs(y - other.y) < 0.5 * std::max({size, other.size, 1.0});
    }
};

// Enough digits that the moves add up to the places Qt wrote.
std::string placeNumber(double value)
{
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 8);
    return std::string(digits, written.ptr);
}

// Whether the lines between two text objects only end one and set the pen for the next
// ("Q", "q", colours and graphics states, a link's dash pattern), or fill the background
// of the next (a code span's).
bool onlyPenBetween(std::string_view lines)
{
    std::size_t at = 0;
    while (at < lines.size()) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string_view::npos)
            end = lines.size();
        const std::string_view line = lines.substr(at, end - at);
        if (!(line.empty() || line == "q" || line == "Q" || line.ends_with(" cs") || line.ends_with(" scn")
              || line.ends_with(" gs") || line.ends_with(" CS") || line.ends_with(" SCN") || line.ends_with(" d")
              || line.ends_with(" re") || line == "f"))
            return false;
        at = end + 1;
    }
    return true;
}

// How many marked-content sequences are open before `end`.
int spansOpenBefore(std::string_view content, std::size_t end)
{
    int open = 0;
    std::size_t at = 0;
    while (at < end) {
        std::size_t lineEnd = content.find('\n', at);
        if (lineEnd == std::string_view::npos || lineEnd > end)
            lineEnd = end;
        const std::string_view line = content.substr(at, lineEnd - at);
        if (line.ends_with(" BDC") || line.ends_with(" BMC") || line == "BMC")
            ++open;
        else if (line == "EMC")
            --open;
        at = lineEnd + 1;
    }
    return open;
}

} // namespace

std::string PdfWordSigns::marked(std::string pdf, const PdfToUnicode::DrawnText& text)
{
    if (text.m_rightToLeftBlocks.isEmpty())
        return pdf;
    const std::optional<QtPdfFile> file = QtPdfFile::read(pdf);
    const std::optional<std::vector<QtPdfFile::TextObject>> objects = file ? file->textObjects() : std::nullopt;
    if (!objects) {
        qCWarning(lcMdfmt) << "PDF text: the file is not as expected; signs at the ends of words stay as they stand";
        return pdf;
    }
    PdfFontTexts fonts(*file);

    std::vector<std::optional<StandingRun>> runs(objects->size());
    for (std::size_t index = 0; index < objects->size(); ++index) {
        const QtPdfFile::TextObject& object = (*objects)[index];
        if (object.empty())
            continue;
        StandingRun run;
        run.y = object.front().y;
        run.size = object.front().size;
        double x = 0;
        bool readable = true;
        bool leftToRight = false;
        bool rightToLeft = false;
        bool otherThanSigns = false;
        for (std::size_t glyph = 0; glyph < object.size() && readable; ++glyph) {
            const QtPdfFile::ShownGlyph& shown = object[glyph];
            const PdfFontText* font = fonts.of(shown.font);
            const auto code = font ? font->codes.find(shown.code) : PdfCMap::CodeMap::const_iterator();
            // Every glyph on its line of the object's own, off no baseline.
            readable = shown.placed() && font && code != font->codes.end() && !code->second.empty()
                && (glyph == 0 || shown.y == 0) && shown.size == run.size;
            if (!readable)
                break;
            x += shown.x;
            run.starts.push_back(x);
            run.ends.push_back(x + font->width(shown.code) * shown.size / 1000);
            run.texts.push_back(code->second);
            run.left = glyph == 0 ? x : std::min(run.left, x);
            run.right = glyph == 0 ? run.ends.back() : std::max(run.right, run.ends.back());
            // By code points: an emoji past the first 65,536 is no letter of either direction.
            for (const char32_t c : QString::fromStdU16String(code->second).toUcs4()) {
                leftToRight = leftToRight || QChar::direction(c) == QChar::DirL;
                rightToLeft = rightToLeft || QChar::direction(c) == QChar::DirR || QChar::direction(c) == QChar::DirAL;
                otherThanSigns = otherThanSigns || !isEdgeSign(c);
            }
        }
        if (!readable)
            continue;
        bool rightward = true;
        bool leftward = run.starts.size() > 1;
        for (std::size_t glyph = 1; glyph < run.starts.size(); ++glyph) {
            rightward = rightward && run.starts[glyph] >= run.starts[glyph - 1];
            leftward = leftward && run.starts[glyph] < run.starts[glyph - 1];
        }
        run.latin = leftToRight && !rightToLeft && rightward;
        run.signs = !otherThanSigns;
        run.fromTheRight = leftward;
        runs[index] = std::move(run);
    }

    // Where a text object's "BT" line starts and its "ET" line ends in its content; nothing
    // when it is not drawn as Qt draws one, each glyph on a line of its own.
    struct Drawn {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    const auto drawnOf = [&](const QtPdfFile::TextObject& object, std::string_view content) -> std::optional<Drawn> {
        const std::size_t begin = content.rfind("\nBT\n", object.front().lineStart);
        const std::size_t fontLine = begin == std::string_view::npos ? begin : begin + 4;
        const std::size_t fontEnd = fontLine == std::string_view::npos ? fontLine : content.find('\n', fontLine);
        if (fontEnd == std::string_view::npos || fontEnd + 1 != object.front().lineStart
            || !content.substr(fontLine, fontEnd - fontLine).ends_with(" Tm"))
            return std::nullopt;
        for (std::size_t glyph = 1; glyph < object.size(); ++glyph)
            if (object[glyph].lineStart != object[glyph - 1].lineEnd + 1)
                return std::nullopt;
        if (content.substr(object.back().lineEnd, 4) != "\nET\n")
            return std::nullopt;
        return Drawn{begin + 1, object.back().lineEnd + 4};
    };

    std::map<std::size_t, QtPdfFile::LineEdits> edits;
    const QString& blocks = text.m_rightToLeftBlocks;
    for (std::size_t index = 0; index < objects->size(); ++index) {
        if (!runs[index] || !runs[index]->latin)
            continue;
        const StandingRun& word = *runs[index];
        const std::size_t content = (*objects)[index].front().content;
        const double tolerance = touchingEms * std::max(word.size, 1.0);
        // The runs drawn just before and after it on its line; the one after, right of it,
        // signs that touch it.
        const auto beside = [&](std::size_t other) -> const StandingRun* {
            return other < runs.size() && runs[other] && (*objects)[other].front().content == content
                    && runs[other]->onLineWith(word)
                ? &*runs[other]
                : nullptr;
        };
        const StandingRun* signs = beside(index + 1);
        if (!signs || !signs->signs || std::abs(signs->left - word.right) >= tolerance)
            continue;
        // The word ends where it stands: no letter or digit of the runs drawn beside it
        // touches it (a sign written after it may).
        const auto touches = [&](const StandingRun* other, double edge, bool atLeft) {
            if (!other)
                return false;
            for (std::size_t glyph = 0; glyph < other->texts.size(); ++glyph) {
                const QList<uint> read = QString::fromStdU16String(other->texts[glyph]).toUcs4();
                if (std::any_of(read.begin(), read.end(), [](uint c) { return QChar::isLetterOrNumber(c); })
                    && std::abs((atLeft ? other->ends[glyph] : other->starts[glyph]) - edge) < tolerance)
                    return true;
            }
            return false;
        };
        if (touches(index > 0 ? beside(index - 1) : nullptr, word.left, true)
            || touches(beside(index + 2), signs->right, false))
            continue;

        // As written, the signs come first; as it stands, from the left.
        const std::u16string written = signs->text() + word.text();
        const std::u16string standing = word.text() + signs->asItStands();
        if (written == standing || !blocks.contains(QString::fromStdU16String(written))
            || blocks.contains(QString::fromStdU16String(standing)))
            continue;

        // The runs drawn one after the other, nothing but the pen set between them, and in
        // no span.
        const std::optional<QByteArray>& data = file->streamData(content);
        if (!data)
            continue;
        const std::string_view stream(data->constData(), std::size_t(data->size()));
        const std::size_t last = index + 1;
        std::vector<Drawn> drawn;
        for (std::size_t run = index; run <= last; ++run) {
            const std::optional<Drawn> place = drawnOf((*objects)[run], stream);
            if (!place
                || (!drawn.empty()
                    && !onlyPenBetween(stream.substr(drawn.back().end, place->begin - drawn.back().end))))
                break;
            drawn.push_back(*place);
        }
        if (drawn.size() != 2 || spansOpenBefore(stream, drawn.front().begin) != 0)
            continue;
        const std::string_view inside = stream.substr(drawn.front().begin, drawn.back().end - drawn.front().begin);
        if (inside.find(" BDC\n") != std::string_view::npos || inside.find("BMC\n") != std::string_view::npos
            || inside.find("\nEMC\n") != std::string_view::npos)
            continue;

        QtPdfFile::LineEdits& pageEdits = edits[content];
        pageEdits[drawn.front().begin] = {drawn.front().begin + 2,
                                          "/Span << /ActualText " + actualTextOperand(written) + " >> BDC\nBT"};
        pageEdits[drawn.back().end - 3] = {drawn.back().end - 1, "ET\nEMC"};
        // Signs drawn from the right are drawn from the left, each glyph where it stood:
        // the span then ends where the word does.
        if (signs->fromTheRight) {
            const QtPdfFile::TextObject& object = (*objects)[last];
            std::string lines;
            for (std::size_t glyph = object.size(); glyph > 0; --glyph) {
                const bool firstDrawn = glyph == object.size();
                const double x = signs->starts[glyph - 1] - (firstDrawn ? 0 : signs->starts[glyph]);
                lines += placeNumber(x) + ' ' + placeNumber(firstDrawn ? object.front().y : 0) + " Td <";
                PdfCMap::appendHex(lines, object[glyph - 1].code);
                lines += glyph > 1 ? "> Tj\n" : "> Tj";
            }
            pageEdits[object.front().lineStart] = {object.back().lineEnd, lines};
        }
        index = last;
    }
    if (edits.empty())
        return pdf;
    std::optional<std::vector<QtPdfFile::Replacement>> replacements = file->editedContents(edits);
    std::optional<std::string> rewritten =
        replacements ? file->withReplaced(std::move(*replacements), {}) : std::nullopt;
    if (!rewritten) {
        qCWarning(lcMdfmt)
            << "PDF text: a page's content is not as expected; signs at the ends of words stay as they stand";
        return pdf;
    }
    return std::move(*rewritten);
}

} // namespace mdfmt
