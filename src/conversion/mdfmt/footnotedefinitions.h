#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

// Footnote definitions ("[^label]: text") kept as the text they are. md4c knows no
// footnotes: it reads such a line as a link reference definition whenever the text
// after the colon could be a link destination (one word, a URL), and a definition
// shows nothing, so the footnote's text was missing from every export and each
// "[^label]" became a link to it. GitHub never reads "[^" as the start of a link
// reference definition.
//
// normalized() escapes the opening bracket of every line that md4c would take as such
// a definition (a line of which it shows no text at all that starts, after its block
// quote and list markers, with "[^label]:"), so that it shows as a paragraph, as a
// definition with longer text already does. Code, HTML blocks and every other line stay
// byte for byte as they were.
class FootnoteDefinitions {
public:
    // The text with those lines escaped; nothing when it needs no change.
    static std::optional<std::string> normalized(std::string_view markdown);
};

} // namespace mdfmt
