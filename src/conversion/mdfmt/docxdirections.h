#pragma once

#include "textdirection.h"

#include <pugixml.hpp>

#include <string_view>
#include <vector>

namespace mdfmt {

// Right-to-left text as Word's document part marks it: a paragraph whose text runs right
// to left carries <w:bidi/> (Word then puts its number or bullet on the right and mirrors
// its indentation), a table whose text runs so <w:bidiVisual/> (its first column on the
// right), and each run of right-to-left text <w:rtl/>.
class DocxDirections {
public:
    // Adds <w:bidi/> to a paragraph's properties, in the place the schema gives it.
    static void markParagraph(pugi::xml_node paragraph);
    // Adds <w:bidiVisual/> to a table's properties, in the place the schema gives it.
    static void markTable(pugi::xml_node table);

    struct Run {
        std::string_view text;
        bool rightToLeft = false;
    };

    // Text cut where its direction changes. Digits, spaces and punctuation go with the
    // strong character before them, or, at the start, with the one after them; `last`
    // is the direction of the strong character that came last before the text (within
    // its paragraph) and becomes that of the text's own last one.
    static std::vector<Run> runs(std::string_view utf8, TextDirection::Direction& last);

    // The quotes, lists and tables open around the text being written, each with the
    // direction of its first strong character. Those still without one are always the
    // innermost (they have seen nothing strong yet), and the next strong character decides
    // them together, so the text is read once however deep they nest.
    class Scopes {
    public:
        void push();
        void pop();
        void feed(std::string_view utf8);
        // Of the innermost scope; neutral while it has no strong character.
        TextDirection::Direction innermost() const;
        // Of the innermost scope that has a strong character; neutral when none has.
        TextDirection::Direction innermostDecided() const;

    private:
        std::vector<TextDirection::Direction> m_directions;
        std::size_t m_decided = 0; // the outermost scopes that have a direction
        TextDirection m_text; // read since the innermost undecided scope opened
    };
};

} // namespace mdfmt
