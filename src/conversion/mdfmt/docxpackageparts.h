#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace mdfmt {

// The parts of a DOCX package other than the document's body: the content types, the
// package relationships, the styles the body names, the list numbering and the core
// properties, and the XML names they share with the body.
namespace DocxPackageParts {

inline constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr const char* mainNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* relationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* relationshipTypeBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Lists nest at most this deep (deeper items keep the deepest level).
inline constexpr int listLevels = 9;

// One list of the document: its numbering instance in numbering.xml.
struct NumberingInstance {
    bool ordered = false;
    int level = 0;
    unsigned start = 1;
};

// Collects what pugixml writes.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// [Content_Types].xml (with the footnotes part when there is one) and _rels/.rels.
std::string contentTypesXml(bool footnotes);
std::string packageRelationshipsXml();
// word/styles.xml: Word's built-in style names the body uses.
std::string stylesXml();
// word/numbering.xml: bullet and decimal lists, one instance per list of the body.
std::string numberingXml(const std::vector<NumberingInstance>& instances);
// docProps/core.xml: the document's title.
std::string corePropertiesXml(std::string_view title);

} // namespace DocxPackageParts

} // namespace mdfmt
