#include "vaultscanservice.h"

#include <QFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

#include "documents/filename.h"
#include "documents/frontmatter.h"
#include "documents/noteidentity.h"
#include "documents/safefilereader.h"
#include "documents/utf8text.h"
#include "foundation/safepath.h"
#include "foundation/textrules.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The frontmatter of a note lies at its head; most notes settle it within this many
// bytes. A block that is still open there is read on, up to longHeadBytes.
constexpr qint64 headBytes = 4096;
constexpr qint64 longHeadBytes = 1024 * 1024;

// How many of the last bytes of a cut head belong to a UTF-8 sequence that the cut
// left incomplete; those are dropped before decoding.
qsizetype incompleteTail(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead byte
        const qsizetype needed = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

// Whether the frontmatter of a text that begins with head is already decided by the
// head alone: its first line is complete and is no fence, or the block closes within
// the head with a complete closing line.
bool headSettlesFrontmatter(const QString& head)
{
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

// The head of the file, decoded, long enough to decide its frontmatter; nothing when it
// cannot be read or is not valid UTF-8.
std::optional<QString> noteHead(const QString& path)
{
    for (const qint64 limit : {headBytes, longHeadBytes}) {
        auto contents = SafeFileReader::readRegularFile(path, limit);
        if (!contents)
            return std::nullopt;
        QByteArray& bytes = contents->bytes;
        const bool whole = bytes.size() < limit || bytes.size() >= contents->fileSize;
        if (!whole)
            bytes.chop(incompleteTail(bytes));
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

QString unquotedTitle(const QString& value)
{
    const auto strip = [](QChar c) { return c == u'"' || c == u'\'' || c == u' '; };
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && strip(value[begin]))
        ++begin;
    while (end > begin && strip(value[end - 1]))
        --end;
    return value.mid(begin, end - begin);
}

VaultNoteRef makeNoteRef(const QString& absolutePath, const QString& relativePath, const QString& contentPath)
{
    VaultNoteRef ref;
    ref.relativePath = relativePath;
    ref.absolutePath = absolutePath;
    ref.title = FileName::withoutExtension(absolutePath);
    ref.noteId = QStringLiteral("path:") + relativePath;

    const auto head = noteHead(contentPath);
    if (!head)
        return ref;
    // The same reading as the document model's, so a note keeps its id when it is opened.
    ref.noteId = NoteIdentity::resolvedNoteID(*head, relativePath, QUuid());
    const QString title = unquotedTitle(Frontmatter::parseFrontmatter(*head).value(QStringLiteral("title")));
    if (!title.isEmpty())
        ref.title = title;
    return ref;
}

bool hasNoteExtension(const QString& name)
{
    return FileName::extension(name).compare(u"md", Qt::CaseInsensitive) == 0;
}

enum class EntryKind { folder, file, link, other };

EntryKind kindOf(int folderFd, const dirent* entry)
{
    switch (entry->d_type) {
    case DT_DIR:
        return EntryKind::folder;
    case DT_REG:
        return EntryKind::file;
    case DT_LNK:
        return EntryKind::link;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::other;
    }
    // Some file systems leave the type open; ask without following a link.
    struct stat st {};
    if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::other;
    if (S_ISDIR(st.st_mode))
        return EntryKind::folder;
    if (S_ISREG(st.st_mode))
        return EntryKind::file;
    if (S_ISLNK(st.st_mode))
        return EntryKind::link;
    return EntryKind::other;
}

// Where a linked note leads, when that is a regular file inside the vault.
std::optional<QString> linkedNoteInside(const QString& root, const QString& relativePath)
{
    const auto target = SafePath::resolve(root, relativePath);
    if (!target)
        return std::nullopt;
    const auto canonicalTarget = SafePath::canonical(*target);
    if (!canonicalTarget || !SafePath::isStrictlyInside(root, *canonicalTarget))
        return std::nullopt;
    struct stat st {};
    if (::lstat(QFile::encodeName(*canonicalTarget).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return *canonicalTarget;
}

struct OpenFolder {
    DIR* dir = nullptr;
    QString relativePath;
};

} // namespace

const VaultScanService& VaultScanService::shared()
{
    static const VaultScanService instance;
    return instance;
}

QFuture<VaultScanResult> VaultScanService::scan(const VaultDescriptor& descriptor, qint64 cap,
                                                const QSet<QString>& skipFolders, Progress progress,
                                                std::shared_ptr<CancelToken> cancelToken) const
{
    return QtConcurrent::run([path = descriptor.path, cap, skipFolders, progress = std::move(progress),
                              token = std::move(cancelToken)] {
        return performScan(path, cap, skipFolders, progress, token);
    });
}

VaultNoteRef VaultScanService::noteRef(const QString& absolutePath, const QString& relativePath)
{
    return makeNoteRef(absolutePath, relativePath, absolutePath);
}

VaultScanResult VaultScanService::performScan(const QString& rootPath, qint64 cap, const QSet<QString>& skipFolders,
                                              const Progress& progress,
                                              const std::shared_ptr<CancelToken>& cancelToken)
{
    VaultScanResult result;

    // Relative paths come from the walk itself, below the resolved root, so they never
    // depend on how the root was spelled.
    const auto root = SafePath::canonical(rootPath);
    if (!root)
        return result;
    int rootFd = -1;
    do {
        rootFd = ::open(QFile::encodeName(*root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    } while (rootFd < 0 && errno == EINTR);
    if (rootFd < 0)
        return result;
    DIR* rootDir = ::fdopendir(rootFd);
    if (!rootDir) {
        ::close(rootFd);
        return result;
    }
    const QString base = *root == u"/" ? QString() : *root;

    const auto cancelled = [&cancelToken] { return cancelToken && cancelToken->isCancelled(); };
    const auto report = [&progress, &result] {
        if (progress)
            progress(result.refs.size(), 0);
    };

    // Depth first, each folder entered right after it is met. Every open folder holds one
    // descriptor, so links are never followed on the way down.
    std::vector<OpenFolder> open;
    open.push_back({rootDir, QString()});
    bool stopped = false;
    while (!open.empty() && !stopped) {
        DIR* const dir = open.back().dir;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            ::closedir(dir);
            open.pop_back();
            continue;
        }
        const QByteArray rawName(entry->d_name);
        // Hidden entries, "." and ".." among them, are no entries of the walk.
        if (rawName.startsWith('.'))
            continue;
        if (cancelled()) {
            stopped = true;
            break;
        }
        const QString name = QFile::decodeName(rawName);
        // A name that the file-system encoding cannot carry would name another entry.
        if (QFile::encodeName(name) != rawName)
            continue;
        const QString parent = open.back().relativePath;
        const QString relativePath = parent.isEmpty() ? name : parent + u'/' + name;
        const EntryKind kind = kindOf(::dirfd(dir), entry);

        if (kind == EntryKind::folder) {
            if (skipFolders.contains(name))
                continue;
            result.folders.append(relativePath);
            int fd = -1;
            do {
                fd = ::openat(::dirfd(dir), rawName.constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0)
                continue; // unreadable, or replaced meanwhile: passed over
            DIR* sub = ::fdopendir(fd);
            if (!sub) {
                ::close(fd);
                continue;
            }
            open.push_back({sub, relativePath});
            continue;
        }

        ++result.totalFilesScanned;
        if (result.totalFilesScanned % 50 == 0)
            report();
        if (!hasNoteExtension(name))
            continue;
        const QString absolutePath = base + u'/' + relativePath;
        std::optional<QString> contentPath;
        if (kind == EntryKind::file)
            contentPath = absolutePath;
        else if (kind == EntryKind::link)
            contentPath = linkedNoteInside(*root, relativePath);
        if (!contentPath)
            continue;
        result.refs.append(makeNoteRef(absolutePath, relativePath, *contentPath));
        report();
        if (result.refs.size() >= cap) {
            result.capReached = true;
            stopped = true;
        }
    }
    for (const OpenFolder& folder : open)
        ::closedir(folder.dir);

    report();
    std::stable_sort(result.folders.begin(), result.folders.end(), TextRules::lessStandard);
    result.cancelled = cancelled();
    return result;
}
