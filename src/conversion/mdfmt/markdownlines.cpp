/*
 * Cuts a text into lines by byte offsets and measures the container markers that open a line. The
 * lines tile the text: each one's next is the begin of the line after it, and this order is what
 * lets lineOf search by bisection. The break itself lies between end and next, so a line taken as
 * begin to end reaches prefixOf without it.
 */
#include "markdownlines.h"

#include <algorithm>

namespace mdfmt::MarkdownLines {

std::vector<Line> split(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t position = 0;
    while (position < text.size()) {
        Line line;
        line.begin = position;
        std::size_t end = position;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        line.end = end;
        // CR LF counts as one break: in "a\r\nb" the first line has end 1 and next 3.
        if (end < text.size())
            end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        line.next = end;
        lines.push_back(line);
        position = end;
    }
    return lines;
}

std::size_t lineOf(const std::vector<Line>& lines, std::size_t offset)
{
    // Finds the first line that begins after the offset; the line before it holds the offset. The
    // list must not be empty, or the index would wrap below zero.
    const auto found = std::upper_bound(lines.begin(), lines.end(), offset,
                                        [](std::size_t value, const Line& line) { return value < line.begin; });
    return static_cast<std::size_t>(found - lines.begin()) - 1;
}

Prefix prefixOf(std::string_view line, bool firstOfParagraph)
{
    Prefix prefix;
    std::size_t position = 0;
    for (;;) {
        while (position < line.size() && isSpace(line[position]))
            ++position;
        if (position < line.size() && line[position] == '>') {
            ++prefix.quoteDepth;
            prefix.quoteEnd = ++position;
            continue;
        }
        if (!firstOfParagraph || position >= line.size())
            break;
        std::size_t marker = position;
        if (line[marker] == '-' || line[marker] == '+' || line[marker] == '*') {
            ++marker;
        } else {
            while (marker < line.size() && marker - position < 9 && line[marker] >= '0' && line[marker] <= '9')
                ++marker;
            if (marker == position || marker >= line.size() || (line[marker] != '.' && line[marker] != ')'))
                break;
            ++marker;
        }
        // A list marker needs a blank or the line's end after it: "- > a" gives length 4 and depth
        // 1, "-a" gives length 0.
        if (marker < line.size() && !isSpace(line[marker]))
            break;
        position = marker;
    }
    prefix.length = position;
    return prefix;
}

} // namespace mdfmt::MarkdownLines
