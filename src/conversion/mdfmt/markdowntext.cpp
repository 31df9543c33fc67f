/*
 * Turns plain text into Markdown by putting a backslash before characters that would be read as
 * syntax. escaped does so in one pass, with a flag that stays set while only blanks have been seen
 * on the current line, since block markers count only there. singleLine and trimmed escape
 * nothing; trimmed returns a view into the caller's text, which must outlive it.
 */
#include "markdowntext.h"

namespace mdfmt {

namespace {

// '|' is left out because it depends on the context: escaped adds it throughout a table cell, but
// in block text only at a line's start.
bool isInlineSpecial(char c)
{
    switch (c) {
    case '\\':
    case '*':
    case '_':
    case '`':
    case '[':
    case ']':
    case '<':
    case '>':
    case '~':
    case '&': return true;
    default: return false;
    }
}

} // namespace

std::string MarkdownText::escaped(std::string_view text, Context context, bool atLineStart)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    bool lineStart = atLineStart && context == Context::Block;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            out.push_back(c);
            lineStart = context == Context::Block;
            continue;
        }
        if (lineStart) {
            // Blanks keep the flag set, since an indented marker can still open a block.
            if (c == ' ' || c == '\t') {
                out.push_back(c);
                continue;
            }
            lineStart = false;
            // '>' and '*' also open blocks, but the inline check below escapes them wherever they
            // stand.
            if (c == '#' || c == '+' || c == '-' || c == '=' || c == '|') {
                out.push_back('\\');
                out.push_back(c);
                continue;
            }
            if (c >= '0' && c <= '9') {
                // "12." or "12)" would start an ordered list.
                std::size_t end = i;
                while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                    ++end;
                // The digits are copied as one run and i is left on the last character used,
                // because the loop adds one: "12. a" becomes "12\. a", while "12 a" stays as it
                // is.
                out.append(text.substr(i, end - i));
                if (end < text.size() && (text[end] == '.' || text[end] == ')')) {
                    out.push_back('\\');
                    out.push_back(text[end]);
                    i = end;
                } else {
                    i = end - 1;
                }
                continue;
            }
        }
        if (isInlineSpecial(c) || (c == '|' && context == Context::TableCell))
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string MarkdownText::singleLine(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    return out;
}

std::string_view MarkdownText::trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // A character that is no blank exists here, so this search always finds one.
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace mdfmt
