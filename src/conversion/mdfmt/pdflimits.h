#pragma once

#include <QStringView>

#include <optional>

namespace mdfmt {

// The largest document a PDF is made of. The layout takes time in proportion to the
// document (a 100,000-item list some seconds, a table about a minute per 100,000 rows);
// past these sizes an export is refused before any of it is laid out, instead of running
// for many minutes.
class PdfLimits {
public:
    static constexpr qsizetype maxListItems = 500000;
    static constexpr qsizetype maxTableRows = 100000;
    // Characters of the HTML page, some 64 MiB of text.
    static constexpr qsizetype maxCharacters = qsizetype(64) << 20;

    struct Excess {
        enum class Kind { listItems, tableRows, characters };
        Kind kind = Kind::characters;
        qsizetype count = 0; // how many the document has (at least limit + 1)
        qsizetype limit = 0;
    };

    // What of the HTML is past its limit, if anything: the characters first, then the
    // list items (<li>), then the table rows (<tr>), counted in one pass.
    static std::optional<Excess> check(QStringView html);
};

} // namespace mdfmt
