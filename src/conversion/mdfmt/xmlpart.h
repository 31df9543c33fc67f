#pragma once

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace mdfmt {

// One XML part of an Office package, parsed without any document type handling, with
// lookups by local name (the part after any namespace prefix), since producers do not
// all use the same prefixes.
class XmlPart {
public:
    // Nothing for malformed XML and for any XML that carries a document type
    // declaration: Office parts never have one, and refusing it rules out entity
    // expansion of every kind.
    static std::unique_ptr<XmlPart> parse(std::string_view bytes);

    pugi::xml_node root() const { return m_document.document_element(); }

    static std::string_view localName(const pugi::xml_node& node);
    static std::string_view localName(const pugi::xml_attribute& attribute);
    static bool is(const pugi::xml_node& node, std::string_view local);
    // The first child element with that local name, or an empty node.
    static pugi::xml_node child(const pugi::xml_node& node, std::string_view local);
    // The attribute with that local name, or an empty attribute.
    static pugi::xml_attribute attribute(const pugi::xml_node& node, std::string_view local);
    // The concatenated character data directly inside the node.
    static std::string text(const pugi::xml_node& node);

    // Office's on/off attributes: absent or anything but "0", "false" and "off" is on.
    static bool isOn(const pugi::xml_node& property);

private:
    pugi::xml_document m_document;
};

} // namespace mdfmt
