#pragma once

#include <string>
#include <string_view>

namespace mdfmt {

// Byte-level UTF-8 clean-up for text that enters or leaves the library.
class Utf8Text {
public:
    // The text with every ill-formed sequence (stray continuation bytes, overlong forms,
    // surrogates, values above U+10FFFF, cut-off sequences) and every NUL byte replaced
    // by U+FFFD.
    static std::string sanitized(std::string_view text);
    // Whether sanitized() would leave the text as it is.
    static bool isClean(std::string_view text);

    // Appends the UTF-8 form of a code point; surrogates and values outside Unicode
    // become U+FFFD.
    static void appendCodePoint(std::string& out, char32_t codePoint);

    // The text made safe for XML 1.0 character data: control characters other than tab,
    // line feed and carriage return, and the non-characters U+FFFE and U+FFFF, become
    // U+FFFD. The input must already be well-formed UTF-8.
    static std::string xmlSafe(std::string_view text);

    static constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";
};

} // namespace mdfmt
