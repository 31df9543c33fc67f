/*
 * Converts Markdown and HTML fragments into the plain strings the DOCX writer needs. The functions
 * share no state and can be called in any order. visibleText() works in two steps: it strips the
 * markup first and then tidies the lines that remain. Entities go through HtmlEntities in both
 * attributes and raw HTML, so the two decode them alike.
 */
#include "docxtext.h"

#include "htmlentities.h"
#include "utf8text.h"

#include <cctype>

namespace mdfmt {

std::string DocxText::uriText(std::string_view target)
{
    // '%' is not in the set, so a target that is already encoded, such as "a%20b", stays as it is,
    // while "a b" becomes "a%20b".
    constexpr std::string_view excluded = " \"<>\\^`{|}";
    constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : target) {
        // The unsigned value keeps bytes above 0x7F from turning negative where char is signed:
        // "é" is C3 A9 and gives "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || excluded.find(c) != std::string_view::npos) {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string DocxText::attributeText(const MD_ATTRIBUTE& attribute)
{
    std::string out;
    // md4c ends the offsets with the attribute's size: "a&amp;b" has 0, 1, 6, 7 and size 7, so
    // three pieces. An empty attribute gives none.
    for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const MD_OFFSET begin = attribute.substr_offsets[i];
        const MD_OFFSET end = attribute.substr_offsets[i + 1];
        const std::string_view piece(attribute.text + begin, end - begin);
        switch (attribute.substr_types[i]) {
        case MD_TEXT_ENTITY: HtmlEntities::appendDecoded(out, piece); break;
        case MD_TEXT_NULLCHAR: out.append(Utf8Text::replacementCharacter); break;
        default: out.append(piece); break;
        }
    }
    return out;
}

bool DocxText::isBreakTag(std::string_view html)
{
    std::string tag;
    for (const char c : html) {
        // Spaces and slashes go wherever they stand, but a tag with attributes keeps their letters
        // and does not match.
        if (c != ' ' && c != '/')
            tag.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return tag == "<br>";
}

std::string DocxText::visibleText(std::string_view html)
{
    const auto lowerAt = [&](std::size_t at, std::string_view word) {
        if (at + word.size() > html.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            char c = html[at + i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i])
                return false;
        }
        return true;
    };
    std::string out;
    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        // Comments, scripts and styles are tested before the general tag case, which would stop at
        // the first '>' and let their content through.
        if (c == '<' && lowerAt(i, "<!--")) {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
        } else if (c == '<' && (lowerAt(i, "<script") || lowerAt(i, "<style"))) {
            const std::string_view closing = lowerAt(i, "<script") ? "</script" : "</style";
            std::size_t end = i + 1;
            while (end < html.size() && !lowerAt(end, closing))
                ++end;
            const std::size_t close = html.find('>', end);
            i = close == std::string_view::npos ? html.size() : close + 1;
        } else if (c == '<' && i + 1 < html.size()
                   && (std::isalpha(static_cast<unsigned char>(html[i + 1])) || html[i + 1] == '/' || html[i + 1] == '!'
                       || html[i + 1] == '?')) {
            const std::size_t close = html.find('>', i);
            i = close == std::string_view::npos ? html.size() : close + 1;
        } else if (c == '&') {
            const std::size_t semicolon = html.find(';', i);
            // The semicolon must follow within 32 bytes; otherwise the '&' is copied as plain
            // text, as in "a & b".
            if (semicolon != std::string_view::npos && semicolon - i <= 32) {
                HtmlEntities::appendDecoded(out, html.substr(i, semicolon - i + 1));
                i = semicolon + 1;
            } else {
                out.push_back(c);
                ++i;
            }
        } else {
            out.push_back(c);
            ++i;
        }
    }
    // Lines as the block had them, without the blank ones the tags leave behind.
    std::string lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        const std::string_view line = std::string_view(out).substr(start, end - start);
        const std::size_t first = line.find_first_not_of(" \t\r");
        // Lines are trimmed and joined: " a \n\nb" gives "a\nb", with no newline at the end.
        if (first != std::string_view::npos) {
            if (!lines.empty())
                lines.push_back('\n');
            lines.append(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
        }
        start = end + 1;
    }
    return lines;
}

} // namespace mdfmt
