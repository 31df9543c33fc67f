/*
 * Turns the beginning of a Markdown text into short styled lines for a miniature. Each line is
 * trimmed, cut to the maximum length and then styled by its leading mark, until the text or the
 * allowed number of lines runs out.
 */
#include "thumbnaillines.h"

#include "documents/frontmatter.h"
#include "foundation/textrules.h"

namespace ThumbnailLines {

namespace {

ThumbnailLine styled(QStringView trimmed)
{
    struct Heading {
        QStringView mark;
        double size;
        QFont::Weight weight;
    };
    static const Heading headings[] = {
        {u"# ", 5.5, QFont::Bold},
        {u"## ", 4.8, QFont::DemiBold},
        {u"### ", 4.3, QFont::Medium},
        {u"#### ", 4.0, QFont::Medium},
    };
    // A space stands in for a blank line, so that it still takes up a line's height.
    if (trimmed.isEmpty())
        return {QStringLiteral(" "), 3.5, QFont::Normal, 0.55};
    // Each mark ends in a space, so "## x" cannot match "# " and the order does not matter; "#x"
    // or five signs fall through to plain text.
    for (const Heading& heading : headings)
        if (trimmed.startsWith(heading.mark))
            return {trimmed.mid(heading.mark.size()).toString(), heading.size, heading.weight, 1.0};
    if (trimmed.startsWith(u"- ") || trimmed.startsWith(u"* "))
        return {QStringLiteral("\u2022 ") + trimmed.mid(2).toString(), 3.5, QFont::Normal, 0.85};
    return {trimmed.toString(), 3.5, QFont::Normal, 0.85};
}

} // namespace

QList<ThumbnailLine> build(QStringView content)
{
    // A byte order mark belongs to the file, not to the first line.
    content = Frontmatter::withoutByteOrderMark(content);
    QList<ThumbnailLine> lines;
    qsizetype start = 0;
    while (lines.size() < maximumLines) {
        const qsizetype feed = content.indexOf(u'\n', start);
        QStringView piece = feed < 0 ? content.mid(start) : content.mid(start, feed - start);
        // CR LF is one line break: its carriage return is no character of the line.
        if (feed >= 0 && piece.endsWith(u'\r'))
            piece.chop(1);
        QStringView trimmed = TextRules::trimmedView(piece, TextRules::TrimSet::Whitespace);
        // Lengths count UTF-16 units. If the last unit kept would be the first half of a surrogate
        // pair, the cut falls one earlier so that no character is split.
        if (trimmed.size() > maximumLineLength)
            trimmed = trimmed.first(maximumLineLength - (trimmed[maximumLineLength - 1].isHighSurrogate() ? 1 : 0));
        lines.append(styled(trimmed));
        // The piece after the last line feed counts too: "a\n" gives "a" and a blank line, and
        // empty text gives one blank line.
        if (feed < 0)
            break;
        start = feed + 1;
    }
    return lines;
}

bool isBlank(QStringView content)
{
    // Asks the text itself, since build() returns a line even for empty text.
    return TextRules::trimmedView(Frontmatter::withoutByteOrderMark(content), TextRules::TrimSet::WhitespaceAndNewlines)
        .isEmpty();
}

} // namespace ThumbnailLines
