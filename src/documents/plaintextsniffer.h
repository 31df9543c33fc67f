#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// How a file the user opens is to be treated.
enum class FileOpenResult {
    md, // Markdown
    plain, // plain text
    json, // JSON
    docx, // Word document
    xlsx, // Excel workbook
    binary, // not text
    unreadable // cannot be read or decoded
};

// Classifies files by their extension and, for extensions no rule knows, by their
// first 4,096 bytes. Only regular files are read: a FIFO or device is never opened for
// reading, so classifying one cannot block.
namespace PlainTextSniffer {

// The 95 lower-case extensions opened as plain text without looking at the content.
// Built once per process on first use.
const QSet<QString>& plainTextExtensions();

// Never fails: a file that cannot be read, when its content is examined, is unreadable.
FileOpenResult sniff(const QString& path);

// MIME type names for the open panel: plain text, any file, then the types of the
// extensions md, markdown, json, xml, yaml and yml that the MIME database knows, each
// once. Since any file is admitted, the classification above decides.
QStringList openPanelContentTypes();

} // namespace PlainTextSniffer
