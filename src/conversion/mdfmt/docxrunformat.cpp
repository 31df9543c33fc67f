/*
 * Turns a formatted piece of text into a w:r element: appendRun() adds the run, has
 * writeProperties() put its w:rPr in first, then appends the text.
 */
#include "docxrunformat.h"

#include "utf8text.h"

namespace mdfmt {

void DocxRunFormat::writeProperties(pugi::xml_node run) const
{
    if (!bold && !italic && !strike && !code && !link && !rightToLeft)
        return;
    // Run properties in the order the schema fixes.
    pugi::xml_node properties = run.append_child("w:rPr");
    // A run takes one character style, so code wins over link: code inside a link gets
    // VerbatimChar.
    if (code)
        properties.append_child("w:rStyle").append_attribute("w:val") = "VerbatimChar";
    else if (link)
        properties.append_child("w:rStyle").append_attribute("w:val") = "Hyperlink";
    if (bold) {
        properties.append_child("w:b");
        properties.append_child("w:bCs");
    }
    if (italic) {
        properties.append_child("w:i");
        properties.append_child("w:iCs");
    }
    if (strike)
        properties.append_child("w:strike");
    if (rightToLeft)
        properties.append_child("w:rtl");
}

void DocxRunFormat::appendRun(pugi::xml_node parent, std::string_view text) const
{
    pugi::xml_node run = parent.append_child("w:r");
    writeProperties(run);
    pugi::xml_node t = run.append_child("w:t");
    // Without this, Word drops the spaces at the ends of a run, as in "a " before a bold word.
    t.append_attribute("xml:space") = "preserve";
    t.text().set(Utf8Text::xmlSafe(text).c_str());
}

} // namespace mdfmt
