/*
 * Builds small DOCX and XLSX packages in memory by joining XML strings and handing the results to
 * a ZipBuilder as named entries. A package function writes the content types and package
 * relationships first, then the parts, collecting a relationship element beside the parts it
 * links, and returns what build() gives. Snippets from the caller are inserted as they are, so
 * they must already be well-formed XML; the shared strings of a workbook are the exception and are
 * escaped here. docx() wraps its snippets into whole parts and passes them to docxWithParts(),
 * while docxPackage() lays out its own archive so that the names of the parts can vary.
 */
#include "officefixtures.h"

#include "zipbuilder.h"

namespace {

// Goes before the parts wrapped here. Parts that arrive whole, such as documentXml or a
// RelatedPart's content, are stored without it and bring their own if they need one.
const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const QByteArray relationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
// The closing slash lets a type's last segment be appended directly. xlsx() cuts that slash off
// again to get the namespace of the "r:" prefix.
const QByteArray typeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The values go into the attributes unescaped. The type is just the last segment: "styles" becomes
// a Type that ends in "/relationships/styles".
QByteArray relationship(const QByteArray& id, const QByteArray& type, const QByteArray& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + typeBase + type + "\" Target=\"" + target + "\"/>";
}

QByteArray relationships(const QByteArray& content)
{
    return declaration + "<Relationships xmlns=\"" + relationshipsNamespace + "\">" + content + "</Relationships>";
}

} // namespace

QByteArray OfficeFixtures::documentPart(const QByteArray& bodyXml)
{
    return declaration + "<w:document xmlns:w=\"" + wordNamespace + "\"><w:body>" + bodyXml + "</w:body></w:document>";
}

QByteArray OfficeFixtures::stylesPart(const QByteArray& content)
{
    return declaration + "<w:styles xmlns:w=\"" + wordNamespace + "\">" + content + "</w:styles>";
}

QByteArray OfficeFixtures::docxWithParts(const QByteArray& documentXml, const QByteArray& stylesXml,
                                         const QByteArray& numberingXml, const ZipBuilder::LocalHeaders& localHeaders)
{
    ZipBuilder zip;
    zip.setLocalHeaders(localHeaders);
    zip.add(
        "[Content_Types].xml",
        declaration
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    // This rId1 and the rId1 of the styles below don't clash, because ids need to be unique only
    // within one relationships part.
    zip.add("_rels/.rels", relationships(relationship("rId1", "officeDocument", "word/document.xml")));
    zip.add("word/document.xml", documentXml);
    // The ids are fixed for the kind of part, so numbering stays rId2 even when there are no
    // styles.
    QByteArray rels;
    if (!stylesXml.isEmpty()) {
        rels += relationship("rId1", "styles", "styles.xml");
        zip.add("word/styles.xml", stylesXml);
    }
    if (!numberingXml.isEmpty()) {
        // The leading slash makes this target resolve from the package root, while "styles.xml"
        // above resolves from the folder of the main part. A reader needs both rules to find the
        // two parts.
        rels += relationship("rId2", "numbering", "/word/numbering.xml");
        zip.add("word/numbering.xml", numberingXml);
    }
    // Written even when nothing is related; the part then holds an empty Relationships element.
    zip.add("word/_rels/document.xml.rels", relationships(rels));
    return zip.build();
}

QByteArray OfficeFixtures::docxPackage(const QByteArray& mainTarget, const QByteArray& mainEntry,
                                       const QByteArray& documentXml, const QList<RelatedPart>& related)
{
    ZipBuilder zip;
    // The Override gives the main part its content type by entry name, wherever the entry lies.
    // Other XML parts fall under the Default for "xml".
    zip.add(
        "[Content_Types].xml",
        declaration
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/"
            + mainEntry
            + "\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
    // mainTarget is written as given and is not compared with mainEntry, so a test can spell the
    // same part differently in the two places.
    zip.add("_rels/.rels", relationships(relationship("rId7", "officeDocument", mainTarget)));
    zip.add(mainEntry, documentXml);
    QByteArray rels;
    int id = 1;
    // Ids follow the order of the list: two related parts get rId1 and rId2.
    for (const RelatedPart& part : related) {
        rels += relationship("rId" + QByteArray::number(id++), part.type, part.target);
        zip.add(part.entry, part.content);
    }
    // The relationships of a part lie in a "_rels" folder beside it. For "word/document.xml" the
    // slash is at 4, which gives "word/" + "_rels/" + "document.xml" + ".rels". Without a slash
    // the index is -1, so the folder is empty and the whole name follows "_rels/".
    const qsizetype slash = mainEntry.lastIndexOf('/');
    zip.add(mainEntry.left(slash + 1) + "_rels/" + mainEntry.mid(slash + 1) + ".rels", relationships(rels));
    return zip.build();
}

QByteArray OfficeFixtures::notesPart(const QByteArray& kind, const QByteArray& notes)
{
    // A kind other than "endnotes" gets footnote elements, although the root element still takes
    // its name from kind.
    const QByteArray element = kind == "endnotes" ? "w:endnote" : "w:footnote";
    // The separators take the ids -1 and 0, so the notes passed in should count from 1 to keep the
    // ids unique.
    return declaration + "<w:" + kind + " xmlns:w=\"" + wordNamespace + "\">" + "<" + element
        + " w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></" + element + ">" + "<" + element
        + " w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></" + element
        + ">" + notes + "</w:" + kind + ">";
}

QByteArray OfficeFixtures::docx(const QByteArray& bodyXml, const QByteArray& stylesXml, const QByteArray& numberingXml)
{
    // Empty snippets stay empty instead of being wrapped: docxWithParts() leaves a part out when
    // its bytes are empty, and a wrapped empty snippet would no longer be.
    return docxWithParts(documentPart(bodyXml), stylesXml.isEmpty() ? QByteArray() : stylesPart(stylesXml),
                         numberingXml.isEmpty() ? QByteArray()
                                                : declaration + "<w:numbering xmlns:w=\"" + wordNamespace + "\">"
                                 + numberingXml + "</w:numbering>");
}

QByteArray OfficeFixtures::xlsx(const QList<Sheet>& sheets, const QStringList& sharedStrings,
                                const QByteArray& sharedStringsPart)
{
    // The values follow the order of Workbook's fields; the three empty ones are styles,
    // properties and localHeaders. A field inserted into the struct has to be matched here.
    return xlsx(Workbook{sheets, sharedStrings, sharedStringsPart, {}, {}, {}});
}

QByteArray OfficeFixtures::xlsx(const Workbook& workbook)
{
    const QByteArray mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    ZipBuilder zip;
    zip.setLocalHeaders(workbook.localHeaders);
    zip.add(
        "[Content_Types].xml",
        declaration
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    zip.add("_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml")));

    QByteArray sheetList;
    QByteArray rels;
    const QList<Sheet>& sheets = workbook.sheets;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        // One number ties the three places together: the first sheet has sheetId 1, the
        // relationship rId1 and the entry sheet1.xml. If they drifted apart, the workbook would
        // point at the wrong worksheet.
        const QByteArray number = QByteArray::number(i + 1);
        sheetList += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
        rels += relationship("rId" + number, "worksheet", "worksheets/sheet" + number + ".xml");
        zip.add("xl/worksheets/sheet" + number + ".xml",
                declaration + "<worksheet xmlns=\"" + mainNamespace + "\"><sheetData>" + sheets[i].sheetData
                    + "</sheetData></worksheet>");
    }
    // The named ids can't collide with the numbered ids of the sheets, however many there are.
    // This relationship is unconditional because the shared strings part below is too.
    rels += relationship("rIdStrings", "sharedStrings", "sharedStrings.xml");
    if (!workbook.styles.isEmpty()) {
        rels += relationship("rIdStyles", "styles", "styles.xml");
        zip.add("xl/styles.xml",
                declaration + "<styleSheet xmlns=\"" + mainNamespace + "\">" + workbook.styles + "</styleSheet>");
    }
    // Added after the loop, since it needs the finished sheetList. The properties come before
    // <sheets>, where the schema expects elements such as workbookPr.
    zip.add("xl/workbook.xml",
            declaration + "<workbook xmlns=\"" + mainNamespace + "\" xmlns:r=\"" + typeBase.chopped(1) + "\">"
                + workbook.properties + "<sheets>" + sheetList + "</sheets></workbook>");
    zip.add("xl/_rels/workbook.xml.rels", relationships(rels));

    // These are plain texts, not XML, hence the escaping; xml:space keeps spaces at their ends. A
    // string's place in the list, from 0, is the index by which cells refer to it.
    QByteArray strings;
    for (const QString& text : workbook.sharedStrings)
        strings += "<si><t xml:space=\"preserve\">" + text.toHtmlEscaped().toUtf8() + "</t></si>";
    // A part given whole replaces the generated table, and the strings above are then dropped.
    // With neither given, the part is still there, with a count of 0.
    zip.add("xl/sharedStrings.xml",
            !workbook.sharedStringsPart.isEmpty() ? workbook.sharedStringsPart
                                                  : declaration + "<sst xmlns=\"" + mainNamespace + "\" count=\""
                    + QByteArray::number(workbook.sharedStrings.size()) + "\">" + strings + "</sst>");
    return zip.build();
}
