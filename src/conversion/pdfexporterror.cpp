/*
 * Words the too-large kinds as localised text, passing the document's own figure first and the
 * limit second, in the order the texts expect.
 */
#include "pdfexporterror.h"

#include "settings/l10n.h"

QString PDFExportError::message() const
{
    switch (kind) {
    case Kind::tooManyListItems:
        return L10n::f(QStringLiteral("views.contentview.pdf_too_many_list_items"),
                       {static_cast<qint64>(count), static_cast<qint64>(limit)});
    case Kind::tooManyTableRows:
        return L10n::f(QStringLiteral("views.contentview.pdf_too_many_table_rows"),
                       {static_cast<qint64>(count), static_cast<qint64>(limit)});
    case Kind::tooMuchText:
        // The shift turns bytes into whole MiB, rounded down: 67,108,864 becomes 64.
        return L10n::f(QStringLiteral("views.contentview.pdf_too_much_text"),
                       {static_cast<qint64>(count >> 20), static_cast<qint64>(limit >> 20)});
    case Kind::failed:
    case Kind::cancelled: return {};
    }
    return {};
}
