/*
 * Builds the text of the DOCX parts that surround the document body. Content types, package
 * relationships and styles are joined from constant XML fragments, some of which leave their root
 * element open for a later piece to close. The numbering is generated from the list instances the
 * caller collected, and the core properties go through pugixml because they hold free text. The
 * result of each function starts with the shared declaration, and the ids and part names written
 * here have to agree with those the body and the package use.
 */
#include "docxpackageparts.h"

#include "utf8text.h"

namespace mdfmt::DocxPackageParts {

namespace {

// Ends without closing Types, because contentTypesXml may add the footnotes entry before the
// closing tag. An Override names its part by absolute path, so a renamed part has to be renamed
// here too.
constexpr std::string_view contentTypes =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>)"
    R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)";

// Kept apart so that a package without footnotes does not declare a part it lacks.
constexpr std::string_view footnotesContentType =
    R"(<Override PartName="/word/footnotes.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"/>)";

// The targets are relative to the package root. A reader finds the main document through the type
// of the first relationship, not through its file name.
constexpr std::string_view packageRelationships =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(</Relationships>)";

// Opens w:styles and leaves it open for the headings and stylesTail. Font sizes are in
// half-points, so 22 is 11 points; spacing is in twentieths of a point, so 120 after a paragraph
// is 6 points; an automatic line value counts 240ths of a line, so 264 is 1.1 lines.
constexpr std::string_view stylesHead =
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/>)"
    R"(<w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="en-US"/></w:rPr></w:rPrDefault>)"
    R"(<w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="264" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
    R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/>)"
    R"(<w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"
    R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:uiPriority w:val="99"/>)"
    R"(<w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar>)"
    R"(<w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/>)"
    R"(<w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
    R"(<w:style w:type="numbering" w:default="1" w:styleId="NoList"><w:name w:val="No List"/><w:uiPriority w:val="99"/>)"
    R"(<w:semiHidden/><w:unhideWhenUsed/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/>)"
    R"(<w:next w:val="Normal"/><w:uiPriority w:val="10"/><w:qFormat/><w:pPr><w:spacing w:after="240"/></w:pPr>)"
    R"(<w:rPr><w:sz w:val="56"/><w:szCs w:val="56"/></w:rPr></w:style>)";

// Holds the styles that follow the headings and closes w:styles, so it must come last. SourceCode
// and VerbatimChar link to each other by id, and a change to one id has to be made in both. The
// quote's indent of 720 is half an inch on either side.
constexpr std::string_view stylesTail =
    R"(<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/>)"
    R"(<w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="29"/><w:qFormat/>)"
    R"(<w:pPr><w:ind w:left="720" w:right="720"/></w:pPr><w:rPr><w:i/><w:iCs/><w:color w:val="595959"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="SourceCode"><w:name w:val="Source Code"/>)"
    R"(<w:basedOn w:val="Normal"/><w:link w:val="VerbatimChar"/><w:pPr><w:shd w:val="clear" w:color="auto" w:fill="F2F4F6"/>)"
    R"(<w:spacing w:after="120" w:line="240" w:lineRule="auto"/></w:pPr>)"
    R"(<w:rPr><w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:cs="Courier New"/><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr></w:style>)"
    R"(<w:style w:type="character" w:customStyle="1" w:styleId="VerbatimChar"><w:name w:val="Verbatim Char"/>)"
    R"(<w:basedOn w:val="DefaultParagraphFont"/><w:link w:val="SourceCode"/>)"
    R"(<w:rPr><w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:cs="Courier New"/><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr></w:style>)"
    R"(<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/><w:basedOn w:val="DefaultParagraphFont"/>)"
    R"(<w:uiPriority w:val="99"/><w:unhideWhenUsed/><w:rPr><w:color w:val="0563C1"/><w:u w:val="single"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="FootnoteText"><w:name w:val="footnote text"/><w:basedOn w:val="Normal"/>)"
    R"(<w:uiPriority w:val="99"/><w:unhideWhenUsed/><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>)"
    R"(<w:rPr><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr></w:style>)"
    R"(<w:style w:type="character" w:styleId="FootnoteReference"><w:name w:val="footnote reference"/>)"
    R"(<w:basedOn w:val="DefaultParagraphFont"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/>)"
    R"(<w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style>)"
    R"(</w:styles>)";

} // namespace

std::string contentTypesXml(bool footnotes)
{
    std::string text = std::string(declaration).append(contentTypes);
    if (footnotes)
        text.append(footnotesContentType);
    return text.append("</Types>");
}

std::string packageRelationshipsXml()
{
    return std::string(declaration).append(packageRelationships);
}

// Joins head, generated headings and tail in that order; the root element opened by the head is
// closed by the tail.
std::string stylesXml()
{
    std::string xml(declaration);
    xml.append(stylesHead);
    // Heading sizes in half-points.
    constexpr int sizes[] = {32, 28, 26, 24, 22, 22};
    // Levels count from 1 but the table and Word's outline levels from 0: level 1 takes sizes[0],
    // 32 half-points or 16 points, and outline level 0. The table needs an entry for each of the
    // six levels.
    for (int level = 1; level <= 6; ++level) {
        const std::string n = std::to_string(level);
        const std::string size = std::to_string(sizes[level - 1]);
        xml.append("<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n + "\"><w:name w:val=\"heading " + n
                   + "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/>"
                     "<w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"240\" w:after=\"120\"/>"
                     "<w:outlineLvl w:val=\""
                   + std::to_string(level - 1)
                   + "\"/></w:pPr><w:rPr><w:b/><w:bCs/>"
                     "<w:sz w:val=\""
                   + size + "\"/><w:szCs w:val=\"" + size + "\"/></w:rPr></w:style>");
    }
    xml.append(stylesTail);
    return xml;
}

// Writes two abstract definitions, 0 for bullets and 1 for decimal numbers, and then one w:num per
// list pointing at one of them. The schema wants the abstract definitions before the instances. An
// empty vector still gives a valid part with the two definitions.
std::string numberingXml(const std::vector<NumberingInstance>& instances)
{
    std::string xml(declaration);
    xml.append("<w:numbering xmlns:w=\"").append(mainNamespace).append("\">");
    constexpr const char* bullets[] = {"\xE2\x80\xA2", "\xE2\x97\xA6", "\xE2\x96\xAA"}; // • ◦ ▪
    for (int abstractId = 0; abstractId < 2; ++abstractId) {
        xml.append("<w:abstractNum w:abstractNumId=\"" + std::to_string(abstractId)
                   + "\"><w:multiLevelType w:val=\"hybridMultilevel\"/>");
        for (int level = 0; level < listLevels; ++level) {
            // Word replaces %N with the current number of level N, counted from 1, so level 2 gets
            // "%3." and shows its own count alone. The three bullets repeat: level 3 has the sign
            // of level 0 again.
            const std::string text =
                abstractId == 0 ? std::string(bullets[level % 3]) : "%" + std::to_string(level + 1) + ".";
            // The indent grows by 720 twentieths of a point, half an inch, per level: 720 at level
            // 0 and 2160 at level 2. The hanging 360 sets the marker a quarter inch to the left of
            // the text.
            xml.append("<w:lvl w:ilvl=\"" + std::to_string(level) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\""
                       + (abstractId == 0 ? "bullet" : "decimal") + "\"/><w:lvlText w:val=\"" + text
                       + "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"" + std::to_string(720 * (level + 1))
                       + "\" w:hanging=\"360\"/></w:pPr></w:lvl>");
        }
        xml.append("</w:abstractNum>");
    }
    for (std::size_t i = 0; i < instances.size(); ++i) {
        // The override names the instance's level as given, so the level has to be one of those
        // defined above, from 0 to listLevels - 1.
        const NumberingInstance& instance = instances[i];
        // The numId is the position in the vector plus 1, so the body has to number its lists in
        // the same order. Counting starts at 1 because Word reads numId 0 as no list.
        xml.append("<w:num w:numId=\"" + std::to_string(i + 1) + "\"><w:abstractNumId w:val=\""
                   + (instance.ordered ? "1" : "0") + "\"/>");
        // Every list starts its own count.
        if (instance.ordered)
            xml.append("<w:lvlOverride w:ilvl=\"" + std::to_string(instance.level) + "\"><w:startOverride w:val=\""
                       + std::to_string(instance.start) + "\"/></w:lvlOverride>");
        xml.append("</w:num>");
    }
    xml.append("</w:numbering>");
    return xml;
}

// The package's core properties: the document's title.
std::string corePropertiesXml(std::string_view title)
{
    pugi::xml_document xml;
    pugi::xml_node root = xml.append_child("cp:coreProperties");
    root.append_attribute("xmlns:cp") = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
    root.append_attribute("xmlns:dc") = "http://purl.org/dc/elements/1.1/";
    root.append_attribute("xmlns:dcterms") = "http://purl.org/dc/terms/";
    root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    // The title is set as a text node, so pugixml escapes markup characters such as & and < when
    // it saves.
    root.append_child("dc:title").text().set(Utf8Text::xmlSafe(title).c_str());
    StringWriter out;
    // The declaration goes into the writer first and pugixml is told not to write one; its output
    // is then appended behind it.
    out.text = declaration;
    xml.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // A member of a local object is not moved implicitly on return, so without std::move the text
    // would be copied.
    return std::move(out.text);
}

} // namespace mdfmt::DocxPackageParts
