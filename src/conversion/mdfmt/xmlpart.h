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

    // Walks the elements under root in document order, without recursion, so that any
    // depth of nesting costs no stack: an element for which enter(element) holds is
    // entered (its children are walked in its place), every other one is handed to
    // visit(element) and not entered. The walk stops early when visit returns false.
    template <class Enter, class Visit>
    static void walk(const pugi::xml_node& root, Enter enter, Visit visit)
    {
        pugi::xml_node node = root.first_child();
        while (node) {
            if (node.type() == pugi::node_element) {
                if (!enter(node)) {
                    if (!visit(node))
                        return;
                } else if (pugi::xml_node child = node.first_child()) {
                    node = child;
                    continue;
                }
            }
            // The next element after this one's subtree, climbing out of finished parents.
            while (node != root && !node.next_sibling())
                node = node.parent();
            if (node == root)
                return;
            node = node.next_sibling();
        }
    }

private:
    pugi::xml_document m_document;
};

} // namespace mdfmt
