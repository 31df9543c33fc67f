#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace mdfmt {

// The lines of a Markdown text and the container markers that open them, for the
// passes that rewrite lines before md4c reads the text.
namespace MarkdownLines {

struct Line {
    std::size_t begin = 0; // offset of the line's first byte
    std::size_t end = 0; // offset of its line break (or the text's end)
    std::size_t next = 0; // offset of the next line
};

// The text's lines, ended by LF, CR LF or CR.
std::vector<Line> split(std::string_view text);
// The index of the line that holds the offset.
std::size_t lineOf(const std::vector<Line>& lines, std::size_t offset);

// The container prefix of a paragraph line: indentation and blockquote markers, and on
// a paragraph's first line also the list markers that open the items it starts in.
struct Prefix {
    std::size_t length = 0;
    int quoteDepth = 0;
    std::size_t quoteEnd = 0; // just after the last '>'
};

Prefix prefixOf(std::string_view line, bool firstOfParagraph);

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace MarkdownLines

} // namespace mdfmt
