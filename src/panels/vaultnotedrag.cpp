/*
 * Puts a note's id and file URL into drag data and finds the note again at the drop. Whatever the
 * data claims, resolve() hands out only entries of the list it is given, so a foreign id or path
 * never becomes a reference by itself.
 */
#include "vaultnotedrag.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace VaultNoteDrag {

QMimeData* mimeData(const VaultNoteRef& ref)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(mimeType), ref.noteId.toUtf8());
    if (!ref.absolutePath.isEmpty())
        data->setUrls({QUrl::fromLocalFile(ref.absolutePath)});
    return data;
}

std::optional<QString> noteId(const QMimeData& data)
{
    const QString type = QString::fromLatin1(mimeType);
    if (!data.hasFormat(type))
        return std::nullopt;
    const QString id = QString::fromUtf8(data.data(type));
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

std::optional<VaultNoteRef> resolve(const QMimeData& data, const QList<VaultNoteRef>& notes)
{
    const auto byId = [&notes](const QString& id) -> std::optional<VaultNoteRef> {
        for (const VaultNoteRef& note : notes)
            if (note.noteId == id)
                return note;
        return std::nullopt;
    };
    // An id that is missing from notes does not end the search: the URLs are tried next, or the
    // text when there are no URLs.
    if (const auto id = noteId(data))
        if (const auto note = byId(*id))
            return note;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            if (!url.isLocalFile())
                continue;
            // Both paths are cleaned before comparing, so /v/a/../n.md matches /v/n.md.
            const QString path = QDir::cleanPath(url.toLocalFile());
            for (const VaultNoteRef& note : notes)
                if (QDir::cleanPath(note.absolutePath) == path)
                    return note;
        }
        // A dropped file that is no note of the index stays a file drop.
        return std::nullopt;
    }
    if (data.hasText())
        return byId(data.text().trimmed());
    return std::nullopt;
}

} // namespace VaultNoteDrag
