#include "officefixtures.h"

#include "zipbuilder.h"

namespace {

const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const QByteArray relationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
const QByteArray typeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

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
                                         const QByteArray& numberingXml)
{
    ZipBuilder zip;
    zip.add(
        "[Content_Types].xml",
        declaration
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    zip.add("_rels/.rels", relationships(relationship("rId1", "officeDocument", "word/document.xml")));
    zip.add("word/document.xml", documentXml);
    QByteArray rels;
    if (!stylesXml.isEmpty()) {
        rels += relationship("rId1", "styles", "styles.xml");
        zip.add("word/styles.xml", stylesXml);
    }
    if (!numberingXml.isEmpty()) {
        rels += relationship("rId2", "numbering", "/word/numbering.xml");
        zip.add("word/numbering.xml", numberingXml);
    }
    zip.add("word/_rels/document.xml.rels", relationships(rels));
    return zip.build();
}

QByteArray OfficeFixtures::docx(const QByteArray& bodyXml, const QByteArray& stylesXml, const QByteArray& numberingXml)
{
    return docxWithParts(documentPart(bodyXml), stylesXml.isEmpty() ? QByteArray() : stylesPart(stylesXml),
                         numberingXml.isEmpty() ? QByteArray()
                                                : declaration + "<w:numbering xmlns:w=\"" + wordNamespace + "\">"
                                 + numberingXml + "</w:numbering>");
}

QByteArray OfficeFixtures::xlsx(const QList<Sheet>& sheets, const QStringList& sharedStrings,
                                const QByteArray& sharedStringsPart)
{
    const QByteArray mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    ZipBuilder zip;
    zip.add(
        "[Content_Types].xml",
        declaration
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    zip.add("_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml")));

    QByteArray sheetList;
    QByteArray rels;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const QByteArray number = QByteArray::number(i + 1);
        sheetList += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
        rels += relationship("rId" + number, "worksheet", "worksheets/sheet" + number + ".xml");
        zip.add("xl/worksheets/sheet" + number + ".xml",
                declaration + "<worksheet xmlns=\"" + mainNamespace + "\"><sheetData>" + sheets[i].sheetData
                    + "</sheetData></worksheet>");
    }
    rels += relationship("rIdStrings", "sharedStrings", "sharedStrings.xml");
    zip.add("xl/workbook.xml",
            declaration + "<workbook xmlns=\"" + mainNamespace + "\" xmlns:r=\"" + typeBase.chopped(1) + "\"><sheets>"
                + sheetList + "</sheets></workbook>");
    zip.add("xl/_rels/workbook.xml.rels", relationships(rels));

    QByteArray strings;
    for (const QString& text : sharedStrings)
        strings += "<si><t xml:space=\"preserve\">" + text.toHtmlEscaped().toUtf8() + "</t></si>";
    zip.add("xl/sharedStrings.xml",
            !sharedStringsPart.isEmpty() ? sharedStringsPart
                                         : declaration + "<sst xmlns=\"" + mainNamespace + "\" count=\""
                    + QByteArray::number(sharedStrings.size()) + "\">" + strings + "</sst>");
    return zip.build();
}
