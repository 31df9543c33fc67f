#pragma once

#include <md4c.h>

#include <string>
#include <string_view>

namespace mdfmt {

// Text as the DOCX writer puts it into Word's parts: link targets, md4c's attributes and
// what shows of raw HTML.
namespace DocxText {

// Link targets as URI text: bytes outside printable ASCII and the characters URIs
// exclude are percent-encoded.
std::string uriText(std::string_view target);
// An attribute md4c hands over (a link's target), its entities decoded.
std::string attributeText(const MD_ATTRIBUTE& attribute);
// Whether a piece of inline HTML is a line break tag (<br>, <br/>, <BR />).
bool isBreakTag(std::string_view html);
// What a browser would show of a raw HTML block: the text between the tags, with
// comments, script and style content left out and character references decoded.
std::string visibleText(std::string_view html);

} // namespace DocxText

} // namespace mdfmt
