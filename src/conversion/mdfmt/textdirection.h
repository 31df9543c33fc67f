#pragma once

#include <string_view>

namespace mdfmt {

// The direction of a block of text as Unicode's bidirectional algorithm gives it to a
// paragraph of its own (rules P2 and P3), and as the editor shows the same line: that of
// its first strong character (a letter of a left-to-right or a right-to-left script),
// characters between an isolate initiator and its matching pop left out. Text is fed in
// pieces of whole UTF-8 sequences, so that a block's text can be read as a parser hands
// it over, without its syntax.
class TextDirection {
public:
    enum class Direction { neutral, leftToRight, rightToLeft };

    // The strong direction of one character; neutral for digits, punctuation, spaces,
    // marks and the like.
    static Direction of(char32_t codePoint);

    // Whether the text holds any character of a right-to-left script (or a right-to-left
    // mark or embedding). Text without one is laid out left to right whatever its blocks
    // are, so the writers mark nothing in it.
    static bool mayHoldRightToLeft(std::string_view utf8);

    // Reads text until its first strong character; the pieces after that change nothing.
    void feed(std::string_view utf8);
    // The direction found so far; neutral while no strong character has come.
    Direction direction() const { return m_direction; }
    bool decided() const { return m_direction != Direction::neutral; }

    // Decodes the next code point of well-formed UTF-8 at `position` and moves past it.
    static char32_t next(std::string_view utf8, std::size_t& position);

private:
    Direction m_direction = Direction::neutral;
    int m_isolates = 0; // isolates open in the text read so far
};

} // namespace mdfmt
