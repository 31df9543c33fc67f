#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdfmt {

// Footnotes as GitHub writes them, read before md4c (which knows none) sees the text: a
// reference "[^label]" in the text and a definition "[^label]: text" at the start of a
// line outside any block quote or list, whose text goes on over the lines after it
// (lines indented by four spaces, blank lines between them, and lines that simply go on
// the paragraph). Labels compare without regard to ASCII case.
//
// A reference counts only where md4c shows it as text: never in code, raw HTML, a link's
// destination, after a backslash, or in text that md4c also writes into an attribute (an
// image's description, a wikilink, an autolink). Notes are numbered in the order of their first
// reference; a note referred to twice keeps its number. A reference to a label no line
// defines stays text, and so does a definition no reference names (nothing the author
// wrote is dropped). When two definitions share a label, the first one counts.
//
// Every writer renders the same model: the body, in which each reference has become a
// marker (see forEachPart), and the notes, each Markdown of its own.
class Footnotes {
public:
    struct Note {
        std::string markdown; // the definition's text, its continuation lines unindented
        int references = 0; // how many markers of the body name it
    };

    // The text with each definition of a note taken out (its lines left blank) and each
    // reference replaced by its marker; nothing when the text refers to no defined note.
    std::string body;
    std::vector<Note> notes; // note n (from 1) at index n - 1

    static std::optional<Footnotes> read(std::string_view markdown);

    // Calls text(std::string_view) for each run of text between markers and
    // reference(std::size_t number) for each marker of a note that exists.
    template <class Text, class Reference>
    static void forEachPart(std::string_view text, std::size_t noteCount, Text&& onText, Reference&& onReference)
    {
        std::size_t position = 0;
        while (position < text.size()) {
            const std::size_t open = text.find(markerOpen, position);
            if (open == std::string_view::npos)
                break;
            const std::size_t digits = open + markerOpen.size();
            const std::size_t close = text.find(markerClose, digits);
            const std::optional<std::size_t> number =
                close == std::string_view::npos ? std::nullopt : noteNumber(text.substr(digits, close - digits));
            if (!number || *number > noteCount) {
                onText(text.substr(position, digits - position));
                position = digits;
                continue;
            }
            if (open > position)
                onText(text.substr(position, open - position));
            onReference(*number);
            position = close + markerClose.size();
        }
        if (position < text.size())
            onText(text.substr(position));
    }

    // Whether the text may hold a marker (a quick look).
    static bool mayHoldMarkers(std::string_view text) { return text.find(markerOpen) != std::string_view::npos; }

private:
    // Noncharacters, which no document carries (read() replaces any it finds), around the
    // note's number.
    static constexpr std::string_view markerOpen = "\xEF\xB7\x90"; // U+FDD0
    static constexpr std::string_view markerClose = "\xEF\xB7\x91"; // U+FDD1

    static std::optional<std::size_t> noteNumber(std::string_view digits);
};

} // namespace mdfmt
