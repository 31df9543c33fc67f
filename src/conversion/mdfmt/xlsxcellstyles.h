#pragma once

#include "xlsxnumberformat.h"

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdfmt {

// The number formats of a workbook's cell styles: a cell's style index ("s") leads to a
// cell format of the styles part (cellXfs), whose format id is one of the workbook's own
// formats (numFmts) or one every workbook knows.
class XlsxCellStyles {
public:
    // No styles: every number stays as stored.
    XlsxCellStyles() = default;
    // The styles of a styles part's root element (an empty node: none), in the date
    // system the workbook chose.
    XlsxCellStyles(const pugi::xml_node& styleSheet, bool date1904);

    // A number cell's text as its style shows it; nothing when the style leaves the
    // number as stored (no style, an unknown one, a format that is no date, time or
    // percentage) or the written value is no number.
    std::optional<std::string> display(std::string_view style, std::string_view written) const;

private:
    std::vector<std::uint32_t> m_formatIds; // by cell style index
    std::map<std::uint32_t, XlsxNumberFormat> m_ownFormats;
    bool m_date1904 = false;
};

} // namespace mdfmt
