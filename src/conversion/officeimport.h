#pragma once

#include "documents/plaintextsniffer.h"

#include <QString>

#include <optional>

// Word and Excel files opened as Markdown, the one way File > Open and a script's
// OpenDocument take: the conversion library reads the file, and a file it cannot read
// is refused with the conversion error of its format; nothing stands in for it.
class OfficeImport {
public:
    // The Markdown of a DOCX or XLSX file (a DOCX through the rich-text fallback when
    // the library gives nothing); nothing when it cannot be read, or for other kinds.
    static std::optional<QString> convert(FileOpenResult kind, const QString& path);
    // The message that refuses a file of that kind which could not be converted.
    static QString failureMessage(FileOpenResult kind);
};
