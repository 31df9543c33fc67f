#pragma once

#include <QString>
#include <QtGlobal>

// Why a printable PDF was not made (PDFExportService).
struct PDFExportError {
    enum class Kind {
        failed, // the library gave no usable HTML, or the PDF could not be laid out or painted
        cancelled, // the user stopped the export
        tooManyListItems,
        tooManyTableRows,
        tooMuchText,
    };
    Kind kind = Kind::failed;
    qint64 count = 0; // for the too-large kinds: how many the document has
    qint64 limit = 0; // and how many an export takes at most

    bool isTooLarge() const { return kind != Kind::failed && kind != Kind::cancelled; }
    // The message the user sees for a document too large, naming its size and the limit;
    // empty for the other kinds, whose messages the caller words.
    QString message() const;
};
