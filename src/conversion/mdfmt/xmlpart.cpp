/*
 * Parses XML bytes into a pugixml document and offers lookups by local name, so that elements and
 * attributes are found whatever namespace prefix they carry. parse turns down bytes in which
 * containsDoctype finds a declaration before the parser sees them. child and attribute return
 * pugixml's null handle when nothing matches, which reads as empty, so callers can chain lookups
 * without a check at each step.
 */
#include "xmlpart.h"

#include <algorithm>
#include <cctype>

namespace mdfmt {

namespace {

// Scans the raw bytes, so a match inside a comment or CDATA section counts too. The word doctype
// matches in any case, ENTITY only in capitals.
bool containsDoctype(std::string_view bytes)
{
    constexpr std::string_view doctype = "doctype";
    for (std::size_t at = bytes.find("<!"); at != std::string_view::npos; at = bytes.find("<!", at + 2)) {
        // substr cannot throw, as at + 2 is at most the size; a tail that is too short fails the
        // length test.
        const std::string_view rest = bytes.substr(at + 2, doctype.size());
        if (rest.size() == doctype.size() && std::equal(rest.begin(), rest.end(), doctype.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            return true;
        if (bytes.compare(at + 2, 6, "ENTITY") == 0)
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<XmlPart> XmlPart::parse(std::string_view bytes)
{
    if (containsDoctype(bytes))
        return nullptr;
    auto part = std::make_unique<XmlPart>();
    // The default set without parse_doctype, plus white space that is the only content
    // of an element (a text run of one space).
    constexpr unsigned options = (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~pugi::parse_doctype;
    // load_buffer parses a copy of its own, so the caller's bytes need not outlive the part.
    const pugi::xml_parse_result result =
        part->m_document.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto);
    if (!result || !part->m_document.document_element())
        return nullptr;
    return part;
}

std::string_view XmlPart::localName(const pugi::xml_node& node)
{
    const std::string_view name = node.name();
    // "x:row" gives "row"; a name without a colon is returned whole.
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view XmlPart::localName(const pugi::xml_attribute& attribute)
{
    const std::string_view name = attribute.name();
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool XmlPart::is(const pugi::xml_node& node, std::string_view local)
{
    return node.type() == pugi::node_element && localName(node) == local;
}

pugi::xml_node XmlPart::child(const pugi::xml_node& node, std::string_view local)
{
    // Looks at direct children only and returns the first match.
    for (pugi::xml_node candidate = node.first_child(); candidate; candidate = candidate.next_sibling()) {
        if (is(candidate, local))
            return candidate;
    }
    return {};
}

pugi::xml_attribute XmlPart::attribute(const pugi::xml_node& node, std::string_view local)
{
    for (pugi::xml_attribute candidate = node.first_attribute(); candidate; candidate = candidate.next_attribute()) {
        if (localName(candidate) == local)
            return candidate;
    }
    return {};
}

std::string XmlPart::text(const pugi::xml_node& node)
{
    std::string out;
    for (pugi::xml_node candidate = node.first_child(); candidate; candidate = candidate.next_sibling()) {
        // Text can be spread over several nodes, for instance around a CDATA section, so the
        // pieces are joined. Text inside child elements is not included.
        if (candidate.type() == pugi::node_pcdata || candidate.type() == pugi::node_cdata)
            out.append(candidate.value());
    }
    return out;
}

bool XmlPart::isOn(const pugi::xml_node& property)
{
    if (!property)
        return false;
    const pugi::xml_attribute value = attribute(property, "val");
    // The element's presence alone switches the property on; only an explicit "0", "false" or
    // "off" switches it off again.
    if (!value)
        return true;
    const std::string_view v = value.value();
    return v != "0" && v != "false" && v != "off";
}

} // namespace mdfmt
