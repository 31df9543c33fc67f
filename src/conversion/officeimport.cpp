/*
 * Routes a Word or Excel file to the shared bridge by its kind, and picks the localised text that
 * tells the user when no Markdown came of it.
 */
#include "officeimport.h"

#include "mdfmtbridge.h"
#include "settings/l10n.h"

std::optional<QString> OfficeImport::convert(FileOpenResult kind, const QString& path)
{
    switch (kind) {
    case FileOpenResult::docx: return MdfmtBridge::shared().convertDocxToMarkdown(path);
    case FileOpenResult::xlsx: return MdfmtBridge::shared().convertXlsxToMarkdown(path);
    default: return std::nullopt;
    }
}

QString OfficeImport::failureMessage(FileOpenResult kind)
{
    // Any kind other than xlsx gets the DOCX text.
    return L10n::f(kind == FileOpenResult::xlsx
                       ? QStringLiteral("views.contentview.could_not_convert_xlsx_to_markdown")
                       : QStringLiteral("views.contentview.could_not_convert_docx_to_markdown"));
}
