#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

// Markdown to a complete, self-contained UTF-8 HTML document.
class HtmlRenderer {
public:
    struct Page {
        std::string html;
        std::string title; // the title given, else the first heading's text, else "Document"
    };

    // The page, titled with the title given, else with the plain text of the first
    // heading, else "Document". Nothing when the Markdown parser gives up (it does so
    // only when memory runs out).
    static std::optional<Page> render(std::string_view markdown, std::string_view title = {});

    // The HTML of the body alone, wikilinks already reduced to their text.
    static std::optional<std::string> renderBody(std::string_view markdown);

    // The plain text of the first heading (of the level given, or of any level for 0),
    // or an empty text when there is none.
    static std::string firstHeading(std::string_view markdown, unsigned level = 0);

    static std::string escaped(std::string_view text);
};

} // namespace mdfmt
