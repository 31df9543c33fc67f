#pragma once

#include <optional>
#include <string>

namespace mdfmt {

// A DOCX document as Markdown: headings (from heading, title and outline-level styles,
// or a first run of 18 points or more), paragraphs with bold and italic runs, list
// paragraphs as "- " and "1. " items, and tables as pipe tables. Content controls,
// custom XML and tables inside table cells are read however deeply they nest; so is the
// text of hyperlinks, smart tags, fields' results and tracked insertions (deleted text
// is left out). Footnotes and endnotes become Markdown footnotes ("[^1]" where the
// reference stands, "[^1]: text" after the body, numbered in order of reference), text
// boxes blocks after the paragraph that anchors them, and an image its description
// (alternative text) where it stands. The main part is the one the package's
// relationships name, whatever it is called.
class DocxReader {
public:
    // Nothing when the bytes are not a readable DOCX package within the archive limits,
    // or when the Markdown would be larger than BoundedOutput::defaultLimit.
    static std::optional<std::string> toMarkdown(std::string bytes);
};

} // namespace mdfmt
