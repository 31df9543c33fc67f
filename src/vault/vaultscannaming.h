#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

#include "documents/utf8text.h"
#include "documents/vaultnoteref.h"
#include "indexednotetext.h"

// How the vault scan names what it meets: a note's id and title from the head of its
// text, and folders and files by their relative paths, decoded from the names the file
// system spells. The scan's reading and its walk both use these.
namespace VaultScanNaming {

// The frontmatter of a note lies at its head; most notes settle it within this many
// bytes. A block that is still open there is read on, up to longHeadBytes.
constexpr qint64 headBytes = 4096;
constexpr qint64 longHeadBytes = 1024 * 1024;

// Whether the frontmatter of a text that begins with head is already decided by the
// head alone: its first line is complete and is no fence, or the block closes within
// the head with a complete closing line.
bool headSettlesFrontmatter(const QString& head);

// The first bytes of a file, at most as many as were asked for, and the size the file
// had when it was opened.
struct FileStart {
    QByteArrayView bytes;
    qint64 fileSize = 0;
};

// The head of a note, decoded, long enough to decide its frontmatter; nothing when it
// cannot be read or is not valid UTF-8. read(limit) gives the first bytes of the file,
// at most limit of them, or nothing when the file cannot be read.
template <typename Read>
std::optional<QString> noteHead(Read&& read)
{
    for (const qint64 limit : {headBytes, longHeadBytes}) {
        const std::optional<FileStart> start = read(limit);
        if (!start)
            return std::nullopt;
        QByteArrayView bytes = start->bytes;
        const bool whole = bytes.size() < limit || bytes.size() >= start->fileSize;
        if (!whole)
            bytes.chop(IndexedNoteText::incompleteTail(bytes));
        auto text = Utf8Text::decode(bytes);
        if (!text)
            return std::nullopt;
        if (whole || headSettlesFrontmatter(*text))
            return text;
        if (limit == longHeadBytes)
            return text; // a block open beyond this is read as far as it goes here
    }
    return std::nullopt;
}

// Gives ref the id and title that its note names: the id from the frontmatter of head,
// else "path:" and the relative path; the frontmatter title without surrounding quotes
// and spaces when that is not empty, else fileTitle. Without a head, the note names
// neither.
void nameNote(VaultNoteRef& ref, const std::optional<QString>& head, QStringView fileTitle);

// The file name without its extension, the three characters ".md".
QStringView fileTitleOf(const VaultNoteRef& ref);

// Whether the name ends in "." and "md" in any letter case, with something before the
// dot. No other character folds to the letters of "md", so the bytes decide it.
inline bool hasNoteExtension(QByteArrayView name)
{
    const qsizetype size = name.size();
    return size >= 4 && name[size - 3] == '.' && (name[size - 2] | 0x20) == 'm' && (name[size - 1] | 0x20) == 'd';
}

// The name as the file system spells it, decoded; nothing when the file-system
// encoding cannot carry it, as it would then name another entry.
std::optional<QString> decodedName(QByteArrayView raw);
// Whether the name is one that decodedName() gives.
bool isDecodable(QByteArrayView raw);

// Appends name to the relative path of a folder ("" for the root).
template <typename Path, typename Name>
void appendChild(Path& path, const Name& name)
{
    if (!path.isEmpty())
        path.append('/');
    path.append(name);
}

// The relative path of a folder's child ("" for the root's).
QString childPath(const QString& parent, const QString& name);
QByteArray childPath(const QByteArray& parent, QByteArrayView name);

// A name as the log shows it: bytes that are not UTF-8 as \xNN.
QString printableName(QByteArrayView raw);

bool isAscii(QStringView text);
bool isAscii(QByteArrayView bytes);

} // namespace VaultScanNaming
