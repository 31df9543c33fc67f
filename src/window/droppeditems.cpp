/*
 * Turns what a drag carries into something the window can use: an accepted copy, file paths, a
 * vault note or a text offset. The functions keep no state and do not depend on one another.
 */
#include "droppeditems.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace DroppedItems {

bool acceptAsCopy(QDropEvent& event)
{
    if (!(event.possibleActions() & Qt::CopyAction)) {
        event.ignore();
        return false;
    }
    // Set before accepting, because accept() alone would confirm the action the event came with,
    // which can be a move.
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

QStringList localFiles(const QMimeData& data)
{
    QStringList files;
    if (!data.hasUrls())
        return files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    return files;
}

std::optional<VaultNoteRef> noteForText(const QString& text, const QList<VaultNoteRef>& notes)
{
    if (text.isEmpty())
        return std::nullopt;
    // Ids are tried over the whole list first, so an id that itself begins with "path:" wins over
    // a path.
    for (const VaultNoteRef& note : notes)
        if (note.noteId == text)
            return note;
    static const QString pathPrefix = QStringLiteral("path:");
    if (text.startsWith(pathPrefix)) {
        const QString relative = text.mid(pathPrefix.size());
        for (const VaultNoteRef& note : notes)
            if (!relative.isEmpty() && note.relativePath == relative)
                return note;
    }
    return std::nullopt;
}

qsizetype offsetOf(QStringView text, qint64 row, qint64 column)
{
    qint64 currentRow = 1;
    qsizetype lineStart = 0;
    qsizetype i = 0;
    while (currentRow < row && i < text.size()) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n' || c == 0x0085 || c == 0x2028 || c == 0x2029) {
            // CR LF counts as one line end; stepping onto the LF puts the next line's start behind
            // both.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            ++currentRow;
            lineStart = i + 1;
        }
        ++i;
    }
    if (currentRow < row)
        return text.size();
    qsizetype lineEnd = lineStart;
    while (lineEnd < text.size()) {
        const char16_t c = text[lineEnd].unicode();
        if (c == u'\r' || c == u'\n' || c == 0x0085 || c == 0x2028 || c == 0x2029)
            break;
        ++lineEnd;
    }
    // For "ab\ncd", row 2 and column 9, the line spans 3 to 5 and the result is 3 + min(8, 2) = 5.
    // Columns below 1 count as 1.
    const qint64 wanted = std::max<qint64>(column, 1) - 1;
    return lineStart + qsizetype(std::min<qint64>(wanted, lineEnd - lineStart));
}

} // namespace DroppedItems
