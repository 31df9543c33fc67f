#pragma once

#include <pugixml.hpp>

#include <string_view>

namespace mdfmt {

// How a run of a Word paragraph is formatted, and its writing into the document part.
struct DocxRunFormat {
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool code = false;
    bool link = false;
    bool rightToLeft = false; // the run's text is of a right-to-left script
    bool operator==(const DocxRunFormat&) const = default;

    // Adds the run properties (none for plain text) to a run.
    void writeProperties(pugi::xml_node run) const;
    // Appends a run of the text to a paragraph or hyperlink.
    void appendRun(pugi::xml_node parent, std::string_view text) const;
};

} // namespace mdfmt
