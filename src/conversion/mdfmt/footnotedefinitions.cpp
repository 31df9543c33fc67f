#include "footnotedefinitions.h"

#include "markdowndialect.h"
#include "markdownlines.h"

#include <algorithm>
#include <vector>

#include <md4c.h>

namespace mdfmt {

namespace {

// Marks the lines on which md4c shows any text of the document (text reaches the
// callback as pointers into it).
struct ShownLines {
    const char* base = nullptr;
    std::size_t size = 0;
    const std::vector<MarkdownLines::Line>* lines = nullptr;
    std::vector<bool> shown;

    static int block(MD_BLOCKTYPE, void*, void*) { return 0; }
    static int span(MD_SPANTYPE, void*, void*) { return 0; }

    static int text(MD_TEXTTYPE, const MD_CHAR* chars, MD_SIZE length, void* data)
    {
        auto* self = static_cast<ShownLines*>(data);
        if (length == 0 || chars < self->base || chars >= self->base + self->size)
            return 0;
        const auto offset = static_cast<std::size_t>(chars - self->base);
        const std::size_t first = MarkdownLines::lineOf(*self->lines, offset);
        const std::size_t last = MarkdownLines::lineOf(*self->lines, std::min(self->size - 1, offset + length - 1));
        for (std::size_t line = first; line <= last; ++line)
            self->shown[line] = true;
        return 0;
    }
};

// Where "[^label]:" starts on the line, after its blanks, block quote markers and list
// markers; npos when the line does not hold one there.
std::size_t definitionStart(std::string_view line)
{
    const std::size_t position = MarkdownLines::prefixOf(line, true).length;
    if (line.substr(position, 2) != "[^")
        return std::string_view::npos;
    const std::size_t close = line.find(']', position + 2);
    if (close == std::string_view::npos || close == position + 2 || close + 1 >= line.size() || line[close + 1] != ':')
        return std::string_view::npos;
    return position;
}

} // namespace

std::optional<std::string> FootnoteDefinitions::normalized(std::string_view markdown)
{
    if (markdown.find("[^") == std::string_view::npos)
        return std::nullopt;
    const std::vector<MarkdownLines::Line> lines = MarkdownLines::split(markdown);
    std::vector<std::size_t> brackets; // of the lines that may be definitions
    for (const MarkdownLines::Line& line : lines) {
        const std::size_t start = definitionStart(markdown.substr(line.begin, line.end - line.begin));
        if (start != std::string_view::npos)
            brackets.push_back(line.begin + start);
    }
    if (brackets.empty())
        return std::nullopt;

    ShownLines shown;
    shown.base = markdown.data();
    shown.size = markdown.size();
    shown.lines = &lines;
    shown.shown.assign(lines.size(), false);
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MarkdownDialect::parserFlags;
    parser.enter_block = ShownLines::block;
    parser.leave_block = ShownLines::block;
    parser.enter_span = ShownLines::span;
    parser.leave_span = ShownLines::span;
    parser.text = ShownLines::text;
    if (md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &shown) != 0)
        return std::nullopt;

    std::string out;
    std::size_t copied = 0;
    bool changed = false;
    for (const std::size_t bracket : brackets) {
        // A line md4c shows is code, HTML or paragraph text: it keeps its bracket.
        if (shown.shown[MarkdownLines::lineOf(lines, bracket)])
            continue;
        if (!changed)
            out.reserve(markdown.size() + brackets.size());
        out.append(markdown.substr(copied, bracket - copied));
        out.push_back('\\');
        copied = bracket;
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    out.append(markdown.substr(copied));
    return out;
}

} // namespace mdfmt
