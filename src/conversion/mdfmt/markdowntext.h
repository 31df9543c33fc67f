#pragma once

#include <string>
#include <string_view>

namespace mdfmt {

// Writing plain text into Markdown so that it reads back as the same text.
class MarkdownText {
public:
    enum class Context {
        Block, // a paragraph, heading or list item: lines may start block syntax
        TableCell, // inside a pipe table: one line, '|' is special
    };

    // Escapes the characters that would start inline syntax and, in block context, the
    // ones that would start block syntax at the beginning of a line. atLineStart tells
    // whether the text begins a line.
    static std::string escaped(std::string_view text, Context context, bool atLineStart);

    // Line breaks and tabs become spaces, runs of spaces are kept.
    static std::string singleLine(std::string_view text);

    // The text without spaces, tabs and line breaks at either end.
    static std::string_view trimmed(std::string_view text);
};

} // namespace mdfmt
