/*
 * Checks, repairs and writes UTF-8 byte by byte. sequenceLength() alone decides what is well
 * formed, and both sanitized() and isClean() step through the text by it, so they agree on every
 * input. xmlSafe() does not check sequences itself, so text that may be ill-formed has to go
 * through sanitized() before it. No state is kept between calls.
 */
#include "utf8text.h"

namespace mdfmt {

namespace {

// Length of the well-formed sequence that starts at text[i], or 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const std::size_t left = text.size() - i;
    const auto continuation = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
    // NUL is valid UTF-8 but gets 0 here, so that it is replaced like a broken byte.
    if (lead < 0x80)
        return lead == 0 ? 0 : 1;
    // Leads C0 and C1 could only begin overlong forms of ASCII. They fall through to the final
    // return, as do stray continuation bytes and leads above F4.
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // The length is tested first, so that no byte past the end is read.
        if (left < 3 || !continuation(i + 1) || !continuation(i + 2))
            return 0;
        // The second byte alone settles the range: E0 9F BF would be U+07FF, which fits two bytes,
        // and ED A0 80 would be U+D800.
        const unsigned char second = byte(i + 1);
        if (lead == 0xE0 && second < 0xA0)
            return 0; // overlong
        if (lead == 0xED && second >= 0xA0)
            return 0; // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
            return 0;
        // Likewise, F0 8F BF BF would be U+FFFF, which fits three bytes, and F4 90 80 80 would be
        // U+110000.
        const unsigned char second = byte(i + 1);
        if (lead == 0xF0 && second < 0x90)
            return 0; // overlong
        if (lead == 0xF4 && second >= 0x90)
            return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

} // namespace

std::string Utf8Text::sanitized(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            // Only one byte is passed over, so a good character after a broken sequence survives:
            // E2 82 41 becomes two replacement characters and an A. The output can thus grow
            // beyond the size reserved.
            out.append(replacementCharacter);
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

bool Utf8Text::isClean(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

void Utf8Text::appendCodePoint(std::string& out, char32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        out.append(replacementCharacter);
    } else if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC splits into 2, 02 and 2C, which gives E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string Utf8Text::xmlSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Testing single bytes is enough, because every byte of a multi-byte sequence is 0x80 or
        // more.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out.append(replacementCharacter);
        } else if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF
                   && (static_cast<unsigned char>(text[i + 2]) == 0xBE
                       || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            // EF BF BE and EF BF BF are U+FFFE and U+FFFF. The three bytes become one replacement;
            // the loop's own step passes the third.
            out.append(replacementCharacter);
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

} // namespace mdfmt
