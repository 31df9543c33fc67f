/*
 * Builds Office files from raw XML and runs the library's readers on them. The small makers return
 * fragments of a body, a style sheet or a numbering part, which OfficeFixtures or ZipBuilder wraps
 * into a package. The bytes then go to convertBytes, which converts them in the test's own
 * process, or to writeInput, which leaves a file that a separate process can open. Several makers
 * produce input that is small on disk but asks for a great deal of output or depth.
 */
#pragma once

// What the tests of the library's DOCX and XLSX import share: documents, workbooks and
// packages built part by part, and the conversions run on them.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include "limitedconversion.h"
#include "mdfmt.h"
#include "officefixtures.h"
#include "zipbuilder.h"
#include <sys/stat.h>
#include <optional>

namespace mdfmtimportfixture {

enum class Reader { Docx, Xlsx };

// A null from the library becomes nullopt, which keeps a refusal apart from a conversion that
// succeeded with empty text. The string is the library's, so it is copied before mdfmt_free_string
// takes it back.
inline std::optional<QByteArray> convert(Reader reader, const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    char* text = reader == Reader::Docx ? mdfmt_convert_docx_to_markdown(encoded.constData())
                                        : mdfmt_convert_xlsx_to_markdown(encoded.constData());
    if (!text)
        return std::nullopt;
    const QByteArray copy(text);
    mdfmt_free_string(text);
    return copy;
}

// The directory and the input in it are removed on return; only the Markdown survives. The file's
// extension follows the reader.
inline std::optional<QByteArray> convertBytes(Reader reader, const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path =
        dir.filePath(reader == Reader::Docx ? QStringLiteral("input.docx") : QStringLiteral("input.xlsx"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    // QFile buffers what it writes, and the library opens the path on its own, so without this
    // close it could find the file still empty or cut short.
    file.close();
    return convert(reader, path);
}

inline QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(MDFMT_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// A program that is missing, crashes, returns a code other than 0 or takes longer than two minutes
// gives an empty array, the same as one that printed nothing.
inline QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// All three arguments go into the XML as they stand, so the caller must escape & and < in the text
// and pass whole elements as properties. The preserve attribute keeps spaces at the ends of the
// text from being dropped.
inline QByteArray paragraph(const QByteArray& text, const QByteArray& properties = {}, const QByteArray& runProperties = {})
{
    return "<w:p>" + (properties.isEmpty() ? QByteArray() : "<w:pPr>" + properties + "</w:pPr>") + "<w:r>"
        + (runProperties.isEmpty() ? QByteArray() : "<w:rPr>" + runProperties + "</w:rPr>")
        + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// Levels count from 0. With bulletAndDecimal, numId 2 at level 1 leads to abstract list 20 and its
// lowerLetter format.
inline QByteArray numbered(const QByteArray& text, int numId, int level)
{
    return paragraph(text,
                     "<w:numPr><w:ilvl w:val=\"" + QByteArray::number(level) + "\"/><w:numId w:val=\""
                         + QByteArray::number(numId) + "\"/></w:numPr>");
}

// Each style hints at its role by a different route. "berschrift1" has a telling name but not a
// standard id, and Heading3 the reverse. Chapter has only an outline level, counted from 0, so 1
// is the second level; Section inherits it through basedOn. Big differs by size alone: sizes are
// in half-points, so 40 is 20 pt against the default 11 pt. Loud is merely bold, and Emphasis
// applies to characters, not paragraphs.
const QByteArray headingStyles =
    "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"berschrift1\"><w:name w:val=\"heading 1\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading3\"><w:name w:val=\"Custom Name\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Chapter\"><w:name w:val=\"Chapter\"/>"
    "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Section\"><w:name w:val=\"Section\"/><w:basedOn "
    "w:val=\"Chapter\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Big\"><w:name w:val=\"Big\"/><w:rPr><w:sz "
    "w:val=\"40\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Loud\"><w:name w:val=\"Loud\"/><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Emphasis\"><w:name w:val=\"Emphasis\"/><w:rPr><w:i/></w:rPr></w:style>";

// The list numbers 1 and 2 differ from the abstract numbers 10 and 20 on purpose of lookup: a
// reader that skipped the step from one to the other would find no definition.
const QByteArray bulletAndDecimal =
    "<w:abstractNum w:abstractNumId=\"10\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"20\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerLetter\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"20\"/></w:num>";

// A package whose officeDocument relationship leads to `victim`, an entry made by
// `addVictim`; the other parts are well-formed.
inline QByteArray packageWith(const QByteArray& victim, const std::function<void(ZipBuilder&)>& addVictim, int padding = 0)
{
    ZipBuilder zip;
    zip.add("_rels/.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/officeDocument\" Target=\""
                + victim + "\"/></Relationships>");
    addVictim(zip);
    // Padding adds entries without content, so it raises the number of entries and hardly the
    // size; 3 gives padding/0 to padding/2.
    for (int i = 0; i < padding; ++i)
        zip.add("padding/" + QByteArray::number(i), QByteArray(), false);
    return zip.build();
}

// A workbook whose one shared string, `length` characters long, fills the first `cells`
// cells of a column: a few kilobytes that ask for length times cells of Markdown.
inline QByteArray workbookRepeatingString(qsizetype length, int cells)
{
    QByteArray data;
    for (int row = 1; row <= cells; ++row) {
        const QByteArray number = QByteArray::number(row);
        // The type "s" makes the value an index into the shared strings, so each cell's 0 points
        // at the one long string. A length of 1000 in 500 cells asks for 500,000 characters.
        data += "<row r=\"" + number + "\"><c r=\"A" + number + "\" t=\"s\"><v>0</v></c></row>";
    }
    return OfficeFixtures::xlsx({{"Sheet", data}}, {QString(length, u'x')});
}

// A document with one table: a first row of `cells` cells that each span `span` columns,
// then `rows` rows of one cell, each padded to the full width in Markdown.
inline QByteArray documentWithSpans(int cells, int span, int rows)
{
    // The table is cells times span columns wide. With 10 cells, a span of 100 and 1000 rows, the
    // XML holds 1010 cells, while the full grid has 1001 rows of 1000 columns, about a million.
    QByteArray wide = "<w:tr>";
    for (int i = 0; i < cells; ++i)
        wide += "<w:tc><w:tcPr><w:gridSpan w:val=\"" + QByteArray::number(span)
            + "\"/></w:tcPr><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>";
    wide += "</w:tr>";
    const QByteArray narrow = "<w:tr><w:tc><w:p><w:r><w:t>r</w:t></w:r></w:p></w:tc></w:tr>";
    return OfficeFixtures::docx("<w:tbl>" + wide + narrow.repeated(rows) + "</w:tbl>");
}

// `open` repeated `depth` times, then `inner`, then `close` as often.
inline QByteArray nested(const QByteArray& open, int depth, const QByteArray& inner, const QByteArray& close)
{
    // When `open` holds several tags, `close` must end them in reverse order, or the result is not
    // well-formed.
    return open.repeated(depth) + inner + close.repeated(depth);
}

// Unlike the file in convertBytes, this one stays until the caller's directory object goes, so a
// path can be handed to LimitedConversion.
inline QString writeInput(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Each entity refers ten times to the one below it, so lol1 stands for 10 copies of "lol" and lol9
// for 10^9, three billion characters from a prologue of under a kilobyte. The root passed in must
// itself refer to an entity such as &lol9; for this expansion to be asked for.
inline QByteArray billionLaughs(const QByteArray& root)
{
    QByteArray dtd = "<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY lol" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += "&lol" + QByteArray::number(i - 1) + ";";
        dtd += "\">\n";
    }
    dtd += "]>\n";
    return "<?xml version=\"1.0\"?>\n" + dtd + root;
}

} // namespace mdfmtimportfixture
