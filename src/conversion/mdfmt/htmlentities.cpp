/*
 * Decodes one character reference and appends the result to the caller's string. The reference is
 * first checked for its "&...;" shape, then read either as a number or as a name, with names
 * looked up first in the table indexed by code point and then in the list of pairs. Each route
 * that succeeds hands a code point to Utf8Text for encoding, and each one that fails appends the
 * reference unchanged, so no input text is lost. The tables are constant and nothing is kept
 * between calls.
 */
#include "htmlentities.h"

#include "utf8text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace mdfmt {

namespace {

// Latin-1 names in code point order, U+00A0 to U+00FF.
constexpr std::array<std::string_view, 96> latin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// Searched from front to back with exact comparison, so the order is free but case matters:
// "dagger" and "Dagger" are different characters.
constexpr std::pair<std::string_view, char32_t> otherNames[] = {
    {"amp", U'&'},      {"lt", U'<'},       {"gt", U'>'},       {"quot", U'"'},     {"apos", U'\''},
    {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161},  {"Yuml", 0x178},
    {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},   {"Alpha", 0x391},   {"Beta", 0x392},
    {"Gamma", 0x393},   {"Delta", 0x394},   {"Omega", 0x3A9},   {"alpha", 0x3B1},   {"beta", 0x3B2},
    {"gamma", 0x3B3},   {"delta", 0x3B4},   {"epsilon", 0x3B5}, {"lambda", 0x3BB},  {"mu", 0x3BC},
    {"pi", 0x3C0},      {"sigma", 0x3C3},   {"tau", 0x3C4},     {"phi", 0x3C6},     {"omega", 0x3C9},
    {"ensp", 0x2002},   {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},
    {"lrm", 0x200E},    {"rlm", 0x200F},    {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},
    {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},
    {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022},   {"hellip", 0x2026}, {"permil", 0x2030},
    {"prime", 0x2032},  {"Prime", 0x2033},  {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"euro", 0x20AC},
    {"trade", 0x2122},  {"larr", 0x2190},   {"uarr", 0x2191},   {"rarr", 0x2192},   {"darr", 0x2193},
    {"harr", 0x2194},   {"lArr", 0x21D0},   {"rArr", 0x21D2},   {"hArr", 0x21D4},   {"forall", 0x2200},
    {"part", 0x2202},   {"exist", 0x2203},  {"empty", 0x2205},  {"nabla", 0x2207},  {"isin", 0x2208},
    {"sum", 0x2211},    {"prod", 0x220F},   {"minus", 0x2212},  {"radic", 0x221A},  {"infin", 0x221E},
    {"and", 0x2227},    {"or", 0x2228},     {"cap", 0x2229},    {"cup", 0x222A},    {"int", 0x222B},
    {"asymp", 0x2248},  {"ne", 0x2260},     {"equiv", 0x2261},  {"le", 0x2264},     {"ge", 0x2265},
    {"sub", 0x2282},    {"sup", 0x2283},    {"loz", 0x25CA},    {"spades", 0x2660}, {"clubs", 0x2663},
    {"hearts", 0x2665}, {"diams", 0x2666},  {"check", 0x2713},
};

// Reads digits in base 10 or 16 and leaves value untouched on failure. One foreign character
// rejects the whole number.
bool parseNumber(std::string_view digits, int base, char32_t& value)
{
    // Eight digits at most keep the sum below within 32 bits: the largest hexadecimal input,
    // FFFFFFFF, just fits. Leading zeros count towards the limit.
    if (digits.empty() || digits.size() > 8)
        return false;
    std::uint32_t result = 0;
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // For "A9" in base 16 the result goes from 0 to 10, then to 10 * 16 + 9 = 169.
        result = result * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    }
    value = result;
    return true;
}

} // namespace

void HtmlEntities::appendDecoded(std::string& out, std::string_view reference)
{
    // Three characters are the least that leave something between '&' and ';', which the call to
    // inner.front() below relies on.
    if (reference.size() < 3 || reference.front() != '&' || reference.back() != ';') {
        out.append(reference);
        return;
    }
    const std::string_view inner = reference.substr(1, reference.size() - 2);
    if (inner.front() == '#') {
        char32_t value = 0;
        // The size test comes first because inner may be a lone "#".
        const bool hex = inner.size() > 1 && (inner[1] == 'x' || inner[1] == 'X');
        // "&#;" and "&#x;" both pass an empty string here, which parseNumber rejects, so they stay
        // as written.
        if (!parseNumber(inner.substr(hex ? 2 : 1), hex ? 16 : 10, value)) {
            out.append(reference);
            return;
        }
        // Only zero is replaced here; other values, even those beyond Unicode, go on to
        // appendCodePoint as parsed.
        Utf8Text::appendCodePoint(out, value == 0 ? 0xFFFD : value);
        return;
    }
    const auto latin1 = std::find(latin1Names.begin(), latin1Names.end(), inner);
    if (latin1 != latin1Names.end()) {
        // The index is the offset from U+00A0, so adding, removing or moving a name would shift
        // the others: "copy" at index 9 gives 0xA9.
        Utf8Text::appendCodePoint(out, static_cast<char32_t>(0xA0 + (latin1 - latin1Names.begin())));
        return;
    }
    for (const auto& [name, value] : otherNames) {
        if (name == inner) {
            Utf8Text::appendCodePoint(out, value);
            return;
        }
    }
    out.append(reference);
}

} // namespace mdfmt
