/*
 * Adds the print margins by plain text search and insertion, without parsing the HTML.
 */
#include "previewhtmlrenderer.h"

namespace PreviewHTMLRenderer {

namespace {

const QString documentHead = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"UTF-8\">\n    ");
const QString headClosing = QStringLiteral("\n</head>\n<body>");
const QString documentEnd = QStringLiteral("</body>\n</html>");

} // namespace

QString preparePrintableHTML(const QString& html)
{
    const qsizetype head = html.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive);
    if (head >= 0) {
        QString page = html;
        // At the end of the head the block follows the styles already there, so its margins win
        // over an equal earlier @page rule.
        page.insert(head, printStyleBlock);
        return page;
    }
    return documentHead + printStyleBlock + headClosing + html + documentEnd;
}

} // namespace PreviewHTMLRenderer
