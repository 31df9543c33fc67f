/*
 * Reads a workbook package and writes its worksheets as pipe tables. toMarkdown opens the package
 * and runs WorkbookReader::read, which lists the worksheets and loads the shared strings and
 * styles before it reads a cell, because cellText looks up both. Each sheet goes through
 * sheetCells into a sparse map of its non-empty cells, from which writeTable writes the full grid,
 * gaps included. A failed package, too large a grid or refused output ends the whole conversion
 * with nothing, not just the sheet.
 */
#include "xlsxreader.h"

#include "boundedoutput.h"
#include "markdowntable.h"
#include "markdowntext.h"
#include "opcpackage.h"
#include "xlsxcellstyles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

namespace mdfmt {

namespace {

// The bounds of an XLSX sheet, whose last cell is XFD1048576.
constexpr std::uint32_t maxRow = 1'048'576;
constexpr std::uint32_t maxColumn = 16'384;

struct Sheet {
    std::string name;
    std::string part;
};

// "BC12" to column 55 and row 12 (both counted from 1); false when malformed or out of
// the sheet's bounds.
bool parseReference(std::string_view reference, std::uint32_t& column, std::uint32_t& row)
{
    std::size_t i = 0;
    std::uint32_t c = 0;
    while (i < reference.size()
           && ((reference[i] >= 'A' && reference[i] <= 'Z') || (reference[i] >= 'a' && reference[i] <= 'z'))) {
        // Clearing this bit makes an ASCII letter upper case; the loop condition admits nothing
        // but letters.
        const char letter = static_cast<char>(reference[i] & ~0x20);
        // Base 26 with digits from 1 to 26 and no zero: "BC" is 2 * 26 + 3 = 55.
        c = c * 26 + static_cast<std::uint32_t>(letter - 'A' + 1);
        // Checked after each letter, so a long run of letters is refused before the number can
        // overflow.
        if (c > maxColumn)
            return false;
        ++i;
    }
    // Both halves are required: "12" has no column and "BC" no row.
    if (i == 0 || i == reference.size())
        return false;
    std::uint32_t r = 0;
    // Parsing into an unsigned number accepts no sign, and the end check refuses anything after
    // the digits.
    const auto [end, error] = std::from_chars(reference.data() + i, reference.data() + reference.size(), r);
    if (error != std::errc() || end != reference.data() + reference.size() || r == 0 || r > maxRow)
        return false;
    column = c;
    row = r;
    return true;
}

// The text of a string item: its own <t>, or its rich-text runs' <t>s. Phonetic runs
// are left out.
std::string stringItemText(const pugi::xml_node& item)
{
    std::string text;
    for (pugi::xml_node node = item.first_child(); node; node = node.next_sibling()) {
        if (XmlPart::is(node, "t"))
            text.append(XmlPart::text(node));
        else if (XmlPart::is(node, "r"))
            text.append(XmlPart::text(XmlPart::child(node, "t")));
    }
    return text;
}

// A cell's text: its own, or the shared string it shows. Shared strings are referred to,
// never copied per cell, so that a workbook that shows one long string in many cells
// costs memory only for what is written out.
struct CellText {
    std::string own;
    // Not owned: points into the reader's m_sharedStrings, which must not grow or change once
    // cells are being read, as moving its elements would leave this dangling.
    const std::string* shared = nullptr;

    std::string_view view() const { return shared ? std::string_view(*shared) : std::string_view(own); }
    bool empty() const { return view().empty(); }
};

// The used cells of a sheet by row and column.
using SheetCells = std::map<std::uint32_t, std::map<std::uint32_t, CellText>>;

class WorkbookReader {
public:
    explicit WorkbookReader(OpcPackage& package)
        : m_package(package)
    {
    }

    std::optional<std::string> read()
    {
        const std::string workbookPart = m_package.packagePart("/officeDocument", "xl/workbook.xml");
        const auto workbook = m_package.readXml(workbookPart);
        if (!workbook || !XmlPart::is(workbook->root(), "workbook"))
            return std::nullopt;
        const auto relationships = m_package.relationships(workbookPart);

        std::vector<Sheet> sheets;
        const auto sheetList = XmlPart::child(workbook->root(), "sheets");
        for (pugi::xml_node node = sheetList.first_child(); node; node = node.next_sibling()) {
            if (!XmlPart::is(node, "sheet"))
                continue;
            // Attributes are matched without their namespace prefix, so this finds r:id, the key
            // into the relationships; sheetId is a different name.
            const auto relationship = relationships.find(XmlPart::attribute(node, "id").value());
            if (relationship == relationships.end() || relationship->second.target.empty())
                continue;
            const std::string_view type = relationship->second.type;
            constexpr std::string_view worksheet = "/worksheet";
            // Relationship types are URIs whose beginning differs between the transitional and
            // strict forms of the standard, so only the end is compared. A chart sheet's type ends
            // differently and is passed over.
            if (type.size() < worksheet.size() || type.substr(type.size() - worksheet.size()) != worksheet)
                continue;
            sheets.push_back({XmlPart::attribute(node, "name").value(), relationship->second.target});
        }

        std::string sharedStringsPart;
        for (const auto& [id, relationship] : relationships) {
            constexpr std::string_view suffix = "/sharedStrings";
            const std::string_view type = relationship.type;
            if (type.size() >= suffix.size() && type.substr(type.size() - suffix.size()) == suffix) {
                sharedStringsPart = relationship.target;
                break;
            }
        }
        if (const auto strings = m_package.readXml(sharedStringsPart)) {
            for (pugi::xml_node node = strings->root().first_child(); node; node = node.next_sibling()) {
                // An item without text still gets an entry, because cells refer to shared strings
                // by position.
                if (XmlPart::is(node, "si"))
                    m_sharedStrings.push_back(stringItemText(node));
            }
        }
        // Dates count from 1904-01-01 when the workbook says so.
        const std::string_view date1904 =
            XmlPart::attribute(XmlPart::child(workbook->root(), "workbookPr"), "date1904").value();
        std::string stylesPart;
        for (const auto& [id, relationship] : relationships) {
            constexpr std::string_view suffix = "/styles";
            const std::string_view type = relationship.type;
            if (type.size() >= suffix.size() && type.substr(type.size() - suffix.size()) == suffix) {
                stylesPart = relationship.target;
                break;
            }
        }
        // Without a readable styles part m_styles keeps its default state, in which every number
        // stays as stored.
        if (const auto styles = m_package.readXml(stylesPart))
            m_styles = XlsxCellStyles(styles->root(), date1904 == "1" || date1904 == "true");
        // Shared strings and styles are optional, so a null result alone was tolerated above; a
        // package that has failed ends the conversion here.
        if (m_package.failed())
            return std::nullopt;

        BoundedOutput out;
        for (const Sheet& sheet : sheets) {
            const auto cells = sheetCells(sheet.part);
            if (!cells)
                return std::nullopt;
            // A single sheet gets no heading. With several, an empty sheet still shows its name,
            // and the blank line after the heading is written only when a table follows.
            if (sheets.size() > 1) {
                if (!out.empty())
                    out.append('\n');
                out.append("## ");
                out.append(
                    MarkdownText::escaped(MarkdownText::singleLine(sheet.name), MarkdownText::Context::Block, true));
                out.append("\n");
                if (!cells->empty())
                    out.append('\n');
            } else if (!out.empty() && !cells->empty()) {
                out.append('\n');
            }
            // The results of the heading's appends are not looked at, so the limit is asked for
            // here once per sheet.
            if (!writeTable(*cells, out) || out.exceeded())
                return std::nullopt;
        }
        return std::move(out).take();
    }

private:
    // Chooses the text by the cell's type attribute. Only a shared string comes back as a pointer;
    // the other kinds own their text. An empty result makes sheetCells drop the cell.
    CellText cellText(const pugi::xml_node& cell) const
    {
        const std::string_view type = XmlPart::attribute(cell, "t").value();
        if (type == "inlineStr")
            return {stringItemText(XmlPart::child(cell, "is"))};
        const std::string value = XmlPart::text(XmlPart::child(cell, "v"));
        if (type == "s") {
            std::size_t index = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
            // An index that is no number or lies past the table gives an empty cell instead of
            // failing the sheet.
            if (error != std::errc() || end != value.data() + value.size() || index >= m_sharedStrings.size())
                return {};
            return {{}, &m_sharedStrings[index]};
        }
        // A missing value stays empty; without the first test it would read as FALSE.
        if (type == "b")
            return {value.empty() ? std::string() : value == "1" || value == "true" ? "TRUE" : "FALSE"};
        // Formula strings, error codes and ISO dates are already text, so no number format is
        // applied to them.
        if (type == "str" || type == "e" || type == "d")
            return {value};
        // A number, or a formula's cached number: a date, time or percentage as its
        // format shows it, any other number as stored.
        if (auto shown = m_styles.display(XmlPart::attribute(cell, "s").value(), value))
            return {std::move(*shown)};
        // An empty or non-numeric value ends up here too, and numberText hands it back unchanged.
        return {XlsxReader::numberText(value)};
    }

    // The sheet's used cells; none for an empty or missing sheet, nothing when the
    // sheet is refused.
    std::optional<SheetCells> sheetCells(const std::string& part)
    {
        const auto sheet = m_package.readXml(part);
        if (m_package.failed())
            return std::nullopt;
        if (!sheet)
            return SheetCells();

        SheetCells cells;
        std::uint32_t rowNumber = 0;
        const auto data = XmlPart::child(sheet->root(), "sheetData");
        for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
            if (!XmlPart::is(row, "row"))
                continue;
            std::uint32_t number = 0;
            const std::string_view written = XmlPart::attribute(row, "r").value();
            const auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), number);
            // The row number is optional in the format: a row without a usable one takes the place
            // after the row before it, or row 1 at the start.
            if (error != std::errc() || end != written.data() + written.size() || number == 0 || number > maxRow)
                number = rowNumber + 1;
            // Reached when a row without a number follows the last possible one.
            if (number > maxRow)
                break;
            rowNumber = number;
            std::uint32_t columnNumber = 0;
            for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
                if (!XmlPart::is(cell, "c"))
                    continue;
                std::uint32_t column = 0;
                std::uint32_t cellRow = 0;
                // A cell whose reference is missing, malformed or names another row goes right
                // after the previous cell: one that follows C5 lands in column D.
                if (!parseReference(XmlPart::attribute(cell, "r").value(), column, cellRow) || cellRow != number)
                    column = columnNumber + 1;
                if (column > maxColumn)
                    break;
                // Advanced before the empty test, so that an empty cell still moves the cells
                // without a reference behind it.
                columnNumber = column;
                CellText text = cellText(cell);
                // Cells that carry only a style are left out, or they would widen the used range
                // and with it the table.
                if (text.empty())
                    continue;
                // The row's entry is created only here, together with a cell, so no row in the map
                // is empty; writeTable relies on that. If two cells claim one position, the later
                // non-empty one wins.
                cells[number][column] = std::move(text);
            }
        }
        return cells;
    }

    // The sheet as a pipe table, its first used row the header. False when the used
    // range is too large or the output refused the table.
    static bool writeTable(const SheetCells& cells, BoundedOutput& out)
    {
        if (cells.empty())
            return true;
        std::uint32_t minColumn = maxColumn + 1;
        std::uint32_t maxUsedColumn = 0;
        for (const auto& [row, columns] : cells) {
            // The maps are sorted and each row has at least one cell, so its first and last keys
            // are its outermost columns.
            minColumn = std::min(minColumn, columns.begin()->first);
            maxUsedColumn = std::max(maxUsedColumn, columns.rbegin()->first);
        }
        // Held in 64 bits because the product can reach 1,048,576 * 16,384, which is 2^34. Two
        // cells in opposite corners are enough for that, hence the check before anything is
        // written.
        const std::uint64_t rows = cells.rbegin()->first - cells.begin()->first + 1;
        const std::uint64_t columns = maxUsedColumn - minColumn + 1;
        if (rows * columns > XlsxReader::maxGridCells)
            return false;

        auto next = cells.begin();
        // Steps through every row number of the range, not just the stored ones; next moves on
        // only when its row is reached, and a row missing from the map is written with empty
        // cells.
        for (std::uint32_t row = cells.begin()->first; row <= cells.rbegin()->first; ++row) {
            if (!MarkdownTable::appendRowStart(out))
                return false;
            std::uint32_t column = minColumn;
            if (next != cells.end() && next->first == row) {
                for (const auto& [used, text] : next->second) {
                    // Fills the gap since the last cell written. With cells in B and E (columns 2
                    // and 5), column is 3 after B, so 5 - 3 = 2 empty cells stand for C and D.
                    if (!MarkdownTable::appendEmptyCells(out, used - column))
                        return false;
                    const std::string escaped = MarkdownText::escaped(MarkdownText::singleLine(text.view()),
                                                                      MarkdownText::Context::TableCell, false);
                    if (!MarkdownTable::appendCell(out, escaped))
                        return false;
                    column = used + 1;
                }
                ++next;
            }
            // Pads the row to the full width; for a row without cells, column is still minColumn
            // and this writes the whole row.
            if (!MarkdownTable::appendEmptyCells(out, maxUsedColumn + 1 - column) || !MarkdownTable::appendRowEnd(out))
                return false;
            // A pipe table needs its delimiter row directly below the header, which is the first
            // used row.
            if (row == cells.begin()->first && !MarkdownTable::appendDelimiterRow(out, columns))
                return false;
        }
        return true;
    }

    // Not owned; toMarkdown keeps the package in a local that outlives the reader.
    OpcPackage& m_package;
    std::vector<std::string> m_sharedStrings;
    XlsxCellStyles m_styles;
};

} // namespace

std::string XlsxReader::numberText(std::string_view written)
{
    double value = 0;
    const auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), value);
    if (error != std::errc() || end != written.data() + written.size() || !std::isfinite(value))
        return std::string(written);
    // Significant digits of the mantissa as written.
    int digits = 0;
    bool leading = true;
    // Zeros before the first other digit do not count, later ones do: "0.00120" has 3 digits. The
    // exponent's digits are no part of the mantissa.
    for (const char c : written) {
        if (c == 'e' || c == 'E')
            break;
        if (c < '0' || c > '9')
            continue;
        if (leading && c == '0')
            continue;
        leading = false;
        ++digits;
    }
    if (digits <= 15)
        return std::string(written);
    char buffer[64];
    // Writes at most 15 digits without trailing zeros: 0.30000000000000004 becomes 0.3. Large
    // numbers change to exponent form: 12345678901234567 becomes 1.23456789012346e+16.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (result.ec != std::errc())
        return std::string(written);
    return std::string(buffer, result.ptr);
}

std::optional<std::string> XlsxReader::toMarkdown(std::string bytes)
{
    auto package = OpcPackage::open(std::move(bytes));
    if (!package)
        return std::nullopt;
    return WorkbookReader(*package).read();
}

} // namespace mdfmt
