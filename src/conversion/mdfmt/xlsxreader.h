#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

// An XLSX workbook as Markdown: every worksheet in workbook order as a pipe table (its
// first used row is the header), under a "## <sheet name>" heading when the workbook
// has more than one sheet. Cells show shared and inline strings, dates, times and
// percentages as their number formats show them (dates and times in ISO form: 2021-01-01,
// 23:59:59, 2012-11-11 23:59:59), other numbers as written (rounded to 15 significant
// digits only when written with more), TRUE and FALSE, error values as written, and the
// cached result of formulas.
class XlsxReader {
public:
    // Nothing when the bytes are not a readable workbook within the archive limits, a
    // sheet's used range is too large to write out, or the Markdown would be larger than
    // BoundedOutput::defaultLimit.
    static std::optional<std::string> toMarkdown(std::string bytes);

    // A number cell's text: as written, unless it carries more than 15 significant
    // digits (binary noise such as 0.30000000000000004), which are rounded away.
    static std::string numberText(std::string_view written);

    // Cells in one sheet's table at most (rows times columns of the used range).
    static constexpr std::size_t maxGridCells = 2'000'000;
};

} // namespace mdfmt
