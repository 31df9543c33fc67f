/*
 * Finds the base direction of a text by decoding its UTF-8 one code point at a time and asking Qt
 * for the bidirectional class of each. feed() keeps the isolate depth and the direction found from
 * call to call, so a block may come in pieces, while mayHoldRightToLeft() keeps no state and looks
 * through one whole text. Both decode with next(), which needs a position inside the text.
 */
#include "textdirection.h"

#include <QChar>

namespace mdfmt {

namespace {

constexpr char32_t leftToRightIsolate = 0x2066;
constexpr char32_t firstStrongIsolate = 0x2068;
constexpr char32_t popDirectionalIsolate = 0x2069;

} // namespace

char32_t TextDirection::next(std::string_view utf8, std::size_t& position)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(utf8[at]); };
    const unsigned char lead = byte(position);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (position + length > utf8.size())
        length = 1; // cut off: cannot happen in text the library has cleaned
    // The lead byte gives the top bits and each later byte six more: D7 90 gives 0x17, then 0x17
    // << 6 | 0x10 = U+05D0.
    char32_t codePoint = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (int index = 1; index < length; ++index)
        codePoint = (codePoint << 6) | (byte(position + index) & 0x3F);
    position += length;
    return codePoint;
}

TextDirection::Direction TextDirection::of(char32_t codePoint)
{
    switch (QChar::direction(codePoint)) {
    case QChar::DirL: return Direction::leftToRight;
    case QChar::DirR:
    case QChar::DirAL: return Direction::rightToLeft;
    default: return Direction::neutral;
    }
}

bool TextDirection::mayHoldRightToLeft(std::string_view utf8)
{
    // Every right-to-left character lies at U+0590 or above: its UTF-8 form starts with a
    // byte of 0xD6 or more, so plain Latin, Greek or Cyrillic text is passed over quickly.
    for (std::size_t position = 0; position < utf8.size();) {
        // Continuation bytes (0x80 to 0xBF) are below 0xD6 as well, so skipping byte by byte still
        // ends on a lead byte.
        if (static_cast<unsigned char>(utf8[position]) < 0xD6) {
            ++position;
            continue;
        }
        const char32_t codePoint = next(utf8, position);
        switch (QChar::direction(codePoint)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI: return true;
        default: break;
        }
    }
    return false;
}

void TextDirection::feed(std::string_view utf8)
{
    for (std::size_t position = 0; position < utf8.size() && !decided();) {
        const char32_t codePoint = next(utf8, position);
        // The range takes in all three initiators, U+2066 to U+2068. An isolate left open hides
        // the text after it, in later pieces too.
        if (codePoint >= leftToRightIsolate && codePoint <= firstStrongIsolate) {
            ++m_isolates;
        } else if (codePoint == popDirectionalIsolate) {
            if (m_isolates > 0)
                --m_isolates;
        } else if (m_isolates == 0) {
            // A neutral character leaves the direction undecided, so the loop goes on.
            m_direction = of(codePoint);
        }
    }
}

} // namespace mdfmt
