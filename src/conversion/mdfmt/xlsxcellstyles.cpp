/*
 * Turns a styles part into two lookup tables, format ids by cell style index and the workbook's
 * own formats by id, then renders number cells from them. The constructor fills both tables;
 * display goes from the style index to an id and from there to a format, where a format the
 * workbook defines itself takes precedence over the built-in one with the same id.
 */
#include "xlsxcellstyles.h"

#include "xmlpart.h"

#include <charconv>

namespace mdfmt {

namespace {

template <typename Number>
std::optional<Number> parsedNumber(std::string_view text)
{
    Number value{};
    // The number must take up the entire text: "12 " and an empty string both yield nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

XlsxCellStyles::XlsxCellStyles(const pugi::xml_node& styleSheet, bool date1904)
    : m_date1904(date1904)
{
    for (pugi::xml_node node = XmlPart::child(styleSheet, "numFmts").first_child(); node; node = node.next_sibling()) {
        if (!XmlPart::is(node, "numFmt"))
            continue;
        const auto id = parsedNumber<std::uint32_t>(XmlPart::attribute(node, "numFmtId").value());
        if (id)
            m_ownFormats.insert_or_assign(*id,
                                          XlsxNumberFormat::fromCode(XmlPart::attribute(node, "formatCode").value()));
    }
    // Cells refer to an xf by its position, so one with an unreadable id still takes a slot, with
    // id 0; skipping it would shift the styles after it.
    for (pugi::xml_node node = XmlPart::child(styleSheet, "cellXfs").first_child(); node; node = node.next_sibling()) {
        if (XmlPart::is(node, "xf"))
            m_formatIds.push_back(
                parsedNumber<std::uint32_t>(XmlPart::attribute(node, "numFmtId").value()).value_or(0));
    }
}

std::optional<std::string> XlsxCellStyles::display(std::string_view style, std::string_view written) const
{
    const auto index = parsedNumber<std::size_t>(style);
    if (!index || *index >= m_formatIds.size())
        return std::nullopt;
    const std::uint32_t id = m_formatIds[*index];
    const auto own = m_ownFormats.find(id);
    const XlsxNumberFormat format = own != m_ownFormats.end() ? own->second : XlsxNumberFormat::builtIn(id);
    if (format.kind() == XlsxNumberFormat::Kind::number)
        return std::nullopt;
    const auto value = parsedNumber<double>(written);
    if (!value)
        return std::nullopt;
    return format.display(*value, m_date1904);
}

} // namespace mdfmt
