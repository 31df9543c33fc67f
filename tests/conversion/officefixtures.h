#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "zipbuilder.h"

// Small DOCX and XLSX packages put together from XML snippets, for reader tests.
class OfficeFixtures {
public:
    static constexpr const char* wordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

    // A DOCX package whose body holds bodyXml ("w:" elements); styles and numbering
    // parts are added when given (their root elements' content, "w:" elements).
    static QByteArray docx(const QByteArray& bodyXml, const QByteArray& stylesXml = {},
                           const QByteArray& numberingXml = {});
    // A DOCX package with exactly these parts; empty styles or numbering are left out.
    // Its local headers say what localHeaders gives.
    static QByteArray docxWithParts(const QByteArray& documentXml, const QByteArray& stylesXml = {},
                                    const QByteArray& numberingXml = {},
                                    const ZipBuilder::LocalHeaders& localHeaders = {});
    // A part of a DOCX package that its main part refers to.
    struct RelatedPart {
        QByteArray type; // the relationship type's last segment: "footnotes", "endnotes", "styles"
        QByteArray target; // as the main part's relationships write it (relative or percent-encoded)
        QByteArray entry; // the archive entry's name
        QByteArray content;
    };
    // A DOCX package whose main part is the archive entry mainEntry, named by the
    // package relationships as mainTarget, with the related parts given.
    static QByteArray docxPackage(const QByteArray& mainTarget, const QByteArray& mainEntry,
                                  const QByteArray& documentXml, const QList<RelatedPart>& related = {});
    // A notes part ("footnotes" or "endnotes") holding Word's two separator notes and
    // the notes given (whole "w:footnote" or "w:endnote" elements).
    static QByteArray notesPart(const QByteArray& kind, const QByteArray& notes);

    // Complete parts around their content.
    static QByteArray documentPart(const QByteArray& bodyXml);
    static QByteArray stylesPart(const QByteArray& content);

    struct Sheet {
        QByteArray name;
        QByteArray sheetData; // the content of <sheetData>
    };
    // An XLSX package with these worksheets in order and a shared string table, or the
    // given shared strings part as it is.
    static QByteArray xlsx(const QList<Sheet>& sheets, const QStringList& sharedStrings,
                           const QByteArray& sharedStringsPart = {});
    struct Workbook {
        QList<Sheet> sheets;
        QStringList sharedStrings;
        QByteArray sharedStringsPart; // the whole part, in place of sharedStrings
        QByteArray styles; // the content of <styleSheet> ("numFmts", "cellXfs"); none when empty
        QByteArray properties; // elements before <sheets>, such as "<workbookPr date1904=\"1\"/>"
        ZipBuilder::LocalHeaders localHeaders;
    };
    static QByteArray xlsx(const Workbook& workbook);
};
