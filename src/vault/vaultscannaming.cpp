#include "vaultscannaming.h"

#include "canonicalmatch.h"
#include "notenames.h"
#include "vaultlog.h"
#include "vaultscanservice.h"

#include <QFile>
#include <QUuid>

#include <algorithm>
#include <numeric>

#include "documents/filename.h"
#include "documents/frontmatter.h"
#include "documents/noteidentity.h"
#include "documents/safefilereader.h"
#include "foundation/textrules.h"

#include <cerrno>

namespace VaultScanNaming {

// Whether the frontmatter of a text that begins with head is already decided by the
// head alone: its first line is complete and is no fence, or the block closes within
// the head with a complete closing line.
bool headSettlesFrontmatter(const QString& head)
{
    // The frontmatter is read after a leading byte order mark.
    if (head.startsWith(QChar(0xFEFF)))
        return headSettlesFrontmatter(head.sliced(1));
    qsizetype firstBreak = -1;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (TextRules::isLineBreak(head[i].unicode())) {
            firstBreak = i;
            break;
        }
    }
    if (firstBreak < 0)
        return false;
    if (TextRules::trimmedWhitespaceAndNewlines(QStringView(head).first(firstBreak)) != u"---")
        return true;
    const qsizetype rest = Frontmatter::removeFrontmatter(head).size();
    if (rest == head.size())
        return false; // still open
    // The text after the block begins behind the closing line's break; a head that ends
    // on the fence itself may go on with more characters of that line.
    const qsizetype afterBlock = head.size() - rest;
    return TextRules::isLineBreak(head[afterBlock - 1].unicode());
}

// Gives ref the id and title that its note names: the id from the frontmatter of head,
// else "path:" and the relative path; the frontmatter title without surrounding quotes
// and spaces when that is not empty, else fileTitle. Without a head, the note names
// neither.
void nameNote(VaultNoteRef& ref, const std::optional<QString>& head, QStringView fileTitle)
{
    // The same reading as the document model's, so a note keeps its id when it is opened.
    ref.noteId = NoteIdentity::resolvedNoteID(head ? QStringView(*head) : QStringView(), ref.relativePath, QUuid());
    QString title;
    if (head)
        title = NoteNames::unquoted(Frontmatter::namedValue(*head, QStringLiteral("title")));
    ref.title = title.isEmpty() ? fileTitle.toString() : std::move(title);
}

namespace {

// Whether names are encoded as UTF-8 on this system (as Qt has them on Linux). Then a
// name is spelt back as it came exactly when it is valid UTF-8 that does not begin with
// a byte order mark, which decoding drops: no name is decoded only to be encoded again.
bool namesAreUtf8()
{
    static const bool utf8 = QFile::encodeName(QStringLiteral(u"\u00e9\u4e2d\U0001F600"))
        == QByteArrayView("\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
    return utf8;
}

bool isDecodableUtf8(QByteArrayView raw)
{
    return !raw.startsWith("\xef\xbb\xbf") && CanonicalMatch::isValidUtf8(raw);
}

} // namespace

// The name as the file system spells it, decoded; nothing when the file-system
// encoding cannot carry it, as it would then name another entry.
std::optional<QString> decodedName(QByteArrayView raw)
{
    if (isAscii(raw))
        return QString::fromLatin1(raw);
    if (namesAreUtf8())
        return isDecodableUtf8(raw) ? std::optional<QString>(QString::fromUtf8(raw)) : std::nullopt;
    const QByteArray bytes = raw.toByteArray();
    QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes)
        return std::nullopt;
    return name;
}

// Whether the name is one that decodedName() gives.
bool isDecodable(QByteArrayView raw)
{
    if (isAscii(raw))
        return true;
    return namesAreUtf8() ? isDecodableUtf8(raw) : decodedName(raw).has_value();
}

// The file name without its extension, the three characters ".md".
QStringView fileTitleOf(const VaultNoteRef& ref)
{
    return QStringView(ref.relativePath).sliced(ref.relativePath.lastIndexOf(u'/') + 1).chopped(3);
}

QString childPath(const QString& parent, const QString& name)
{
    if (parent.isEmpty())
        return name;
    QString path;
    path.reserve(parent.size() + 1 + name.size());
    path.append(parent).append(u'/').append(name);
    return path;
}

QByteArray childPath(const QByteArray& parent, QByteArrayView name)
{
    QByteArray path;
    path.reserve(parent.size() + 1 + name.size());
    path.append(parent);
    appendChild(path, name);
    return path;
}

// A name as the log shows it: bytes that are not UTF-8 as \xNN.
QString printableName(QByteArrayView raw)
{
    QString shown;
    for (qsizetype i = 0; i < raw.size();) {
        const auto byte = static_cast<unsigned char>(raw[i]);
        qsizetype length = byte < 0x80 ? 1
            : (byte & 0xE0) == 0xC0    ? 2
            : (byte & 0xF0) == 0xE0    ? 3
            : (byte & 0xF8) == 0xF0    ? 4
                                       : 0;
        if (length > 0 && i + length <= raw.size()) {
            if (const auto text = Utf8Text::decode(raw.sliced(i, length))) {
                shown += *text;
                i += length;
                continue;
            }
        }
        shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QChar(u'0'));
        ++i;
    }
    return shown;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace VaultScanNaming

using namespace VaultScanNaming;

namespace {

// Unicode scalar order of two texts (UTF-16 order differs only where a surrogate pair
// meets a code unit from U+E000 up).
int compareScalars(QStringView a, QStringView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        const auto rank = [](char16_t c) -> quint32 { return QChar::isSurrogate(c) ? c + 0x10000u : c; };
        return rank(x) < rank(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

VaultNoteRef VaultScanService::noteRef(const QString& absolutePath, const QString& relativePath)
{
    VaultNoteRef ref;
    ref.relativePath = relativePath;
    ref.absolutePath = absolutePath;
    std::optional<SafeFileReader::Contents> contents;
    const std::optional<QString> head = noteHead([&](qint64 limit) -> std::optional<FileStart> {
        auto read = SafeFileReader::readRegularFile(absolutePath, limit);
        if (!read) {
            if (read.error().code != ENOENT)
                qCWarning(lcVault).noquote()
                    << "Could not read the note" << absolutePath + u':' << read.error().message;
            return std::nullopt;
        }
        contents = std::move(*read);
        return FileStart{contents->bytes, contents->fileSize};
    });
    nameNote(ref, head, FileName::withoutExtension(absolutePath));
    return ref;
}

std::vector<qsizetype> VaultScanService::relativePathOrder(qsizetype count,
                                                           const std::function<const QString&(qsizetype)>& pathAt)
{
    QList<QString> keys;
    keys.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString& path = pathAt(i);
        keys.append(isAscii(path) ? path : path.normalized(QString::NormalizationForm_C));
    }
    std::vector<qsizetype> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Without surrogates, the order of UTF-16 units is that of the scalar values.
    const bool surrogates = std::any_of(keys.cbegin(), keys.cend(), [](const QString& key) {
        return std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c.isSurrogate(); });
    });
    if (surrogates)
        std::stable_sort(order.begin(), order.end(),
                         [&keys](qsizetype x, qsizetype y) { return compareScalars(keys[x], keys[y]) < 0; });
    else
        std::stable_sort(order.begin(), order.end(), [&keys](qsizetype x, qsizetype y) {
            return QStringView(keys[x]).compare(QStringView(keys[y])) < 0;
        });
    return order;
}
