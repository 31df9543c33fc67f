/*
 * Confines a path in two stages: the text alone is vetted first, without touching the disk, then
 * the root and the target are both resolved through the file system and compared as canonical
 * strings. The public functions share these stages: resolve(), relativePath() and openFolder() get
 * the root from realPath() and the verdict from isStrictlyInside(). Internal helpers report bare
 * errno numbers, which the public functions wrap in a FileError together with the path concerned.
 * Nothing is cached, so an answer describes the disk at the moment of the call; openFolder()
 * therefore tests again what it has opened.
 */
#include "safepath.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafePath {

namespace {

// Shares Reason::unsafePath with outside(); the code tells the two apart, EINVAL for text that is
// refused as written, EPERM for a path that resolves elsewhere.
FileError invalid(const QString& path, const QString& why)
{
    return FileError::withMessage(EINVAL, path, why, FileError::Reason::unsafePath);
}

FileError outside(const QString& path)
{
    return FileError::withMessage(EPERM, path, QStringLiteral("The path leads outside its folder"),
                                  FileError::Reason::unsafePath);
}

// The root without trailing "/" ("/" itself stays).
QString withoutTrailingSlashes(QStringView path)
{
    // Stopping at one character keeps "/" whole: "/vault//" becomes "/vault", "///" becomes "/",
    // and an empty text stays empty.
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    return path.first(end).toString();
}

// realpath(3) of a path that exists; errno on failure.
std::expected<QString, int> realPath(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // Given a null buffer, realpath allocates the result itself, so it must be released with
    // free(), and only after decodeName() has made its own copy.
    char* resolved = ::realpath(native.constData(), nullptr);
    if (!resolved)
        return std::unexpected(errno);
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

// Whether the entry itself exists (a symbolic link counts, dangling or not).
std::expected<bool, int> entryExists(const QString& path)
{
    struct stat st { };
    // lstat rather than stat: a dangling link must count as existing, otherwise canonical() would
    // take its name for one still free.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return true;
    // ENOTDIR means that an ancestor is a plain file, so nothing can exist below it. Other
    // failures, such as EACCES, leave the question open and are passed on instead of being read as
    // absence.
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    return std::unexpected(errno);
}

} // namespace

std::expected<QString, FileError> normalise(QStringView relativePath)
{
    const QString path = relativePath.toString();
    if (relativePath.contains(QChar(u'\0')))
        return std::unexpected(invalid(path, QStringLiteral("The path holds a NUL character")));
    if (relativePath.startsWith(u'/'))
        return std::unexpected(invalid(path, QStringLiteral("The path is absolute")));
    QStringList kept;
    // "a//./b/" is cut into "a", "." and "b" and comes out as "a/b".
    for (const QStringView segment : relativePath.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u".")
            continue;
        // Refused even where it would cancel out, as in "a/../b": if "a" is a symbolic link, the
        // system's reading differs from the textual one.
        if (segment == u"..")
            return std::unexpected(invalid(path, QStringLiteral("The path leads up with \"..\"")));
        kept.append(segment.toString());
    }
    return kept.join(u'/');
}

std::expected<QString, FileError> canonical(const QString& absolutePath)
{
    if (absolutePath.contains(QChar(u'\0')))
        return std::unexpected(invalid(absolutePath, QStringLiteral("The path holds a NUL character")));
    if (!absolutePath.startsWith(u'/'))
        return std::unexpected(invalid(absolutePath, QStringLiteral("The path is not absolute")));

    // Walk up from the path itself to the deepest entry that exists; the part below
    // it does not exist yet and is kept as written.
    QString existing = withoutTrailingSlashes(absolutePath);
    QStringList missing;
    // With only "/home/u" present, "/home/u/new/x.md" takes two steps up, leaving missing as
    // "new", "x.md". The walk ends at "/" at the latest, which exists.
    while (true) {
        const auto exists = entryExists(existing);
        if (!exists)
            return std::unexpected(FileError::fromCode(exists.error(), existing));
        if (*exists)
            break;
        const qsizetype slash = existing.lastIndexOf(u'/');
        const QString name = existing.mid(slash + 1);
        // An empty name comes from a doubled "/"; like ".", it adds nothing to the missing tail.
        if (!name.isEmpty() && name != u".") {
            // ".." below a missing folder cannot be resolved by the system either.
            if (name == u"..")
                return std::unexpected(invalid(absolutePath, QStringLiteral("The path leads up with \"..\"")));
            missing.prepend(name);
        }
        existing = slash <= 0 ? QStringLiteral("/") : existing.left(slash);
    }

    const auto resolved = realPath(existing);
    // The walk has just seen this entry, so a plain ENOENT would mislead a caller into thinking
    // that the name is free; it is reported as ELOOP instead.
    if (!resolved) {
        // The entry exists but cannot be resolved: a dangling or looping link, or an
        // ancestor that cannot be searched.
        const int code = resolved.error() == ENOENT ? ELOOP : resolved.error();
        return std::unexpected(FileError::fromCode(code, existing));
    }
    if (missing.isEmpty())
        return *resolved;
    // A resolved root "/" is replaced by an empty text, so that the result is "/new" and not
    // "//new".
    return (*resolved == u"/" ? QString() : *resolved) + u'/' + missing.join(u'/');
}

std::expected<QString, FileError> canonicalEntry(const QString& absolutePath)
{
    if (absolutePath.contains(QChar(u'\0')))
        return std::unexpected(invalid(absolutePath, QStringLiteral("The path holds a NUL character")));
    if (!absolutePath.startsWith(u'/'))
        return std::unexpected(invalid(absolutePath, QStringLiteral("The path is not absolute")));
    const QString path = withoutTrailingSlashes(absolutePath);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    // These endings name a folder rather than an entry within one ("/" itself gives the empty
    // name), so there is no own name to keep.
    if (name.isEmpty() || name == u"." || name == u"..")
        return canonical(path);
    // If "/v/link" leads to "/w", only "/v" is resolved here and the result is "/v/link", where
    // canonical() would give "/w".
    const auto folder = canonical(slash == 0 ? QStringLiteral("/") : path.left(slash));
    if (!folder)
        return std::unexpected(folder.error());
    return (*folder == u"/" ? QString() : *folder) + u'/' + name;
}

std::expected<QString, FileError> resolve(const QString& root, QStringView relativePath)
{
    const auto plain = normalise(relativePath);
    if (!plain)
        return std::unexpected(plain.error());
    if (plain->isEmpty())
        return std::unexpected(invalid(relativePath.toString(), QStringLiteral("The path names the folder itself")));
    if (!root.startsWith(u'/') || root.contains(QChar(u'\0')))
        return std::unexpected(invalid(root, QStringLiteral("The folder is not an absolute path")));

    // The root itself must exist; unlike the target, it gets no allowance for a missing tail.
    const auto canonicalRoot = realPath(root);
    if (!canonicalRoot)
        return std::unexpected(FileError::fromCode(canonicalRoot.error(), root));

    const QString base = withoutTrailingSlashes(root);
    // Built on the root as the caller spelled it. The canonical form serves the test alone, so the
    // returned path keeps that spelling and any links within it.
    const QString target = (base == u"/" ? QString() : base) + u'/' + *plain;
    const auto canonicalTarget = canonical(target);
    if (!canonicalTarget)
        return std::unexpected(canonicalTarget.error());
    // With root "/vault" and "notes" linking to "/etc", the target "notes/x" becomes "/etc/x" and
    // is refused.
    if (!isStrictlyInside(*canonicalRoot, *canonicalTarget))
        return std::unexpected(outside(target));
    return target;
}

std::expected<QString, FileError> relativePath(const QString& root, const QString& path)
{
    if (!root.startsWith(u'/') || root.contains(QChar(u'\0')))
        return std::unexpected(invalid(root, QStringLiteral("The folder is not an absolute path")));
    const auto canonicalRoot = realPath(root);
    if (!canonicalRoot)
        return std::unexpected(FileError::fromCode(canonicalRoot.error(), root));
    const auto canonicalPath = canonical(path);
    if (!canonicalPath)
        return std::unexpected(canonicalPath.error());
    if (!isStrictlyInside(*canonicalRoot, *canonicalPath))
        return std::unexpected(outside(path));
    // For "/vault" the cut is 7, so "/vault/a/b.md" gives "a/b.md"; the root "/" already ends in
    // its separator, so only one character goes. Links are resolved by now, so the result can
    // differ from the path as given.
    const qsizetype cut = *canonicalRoot == u"/" ? 1 : canonicalRoot->size() + 1;
    return canonicalPath->mid(cut);
}

std::expected<int, FileError> openFolder(const QString& root, QStringView relativePath)
{
    const auto plain = normalise(relativePath);
    if (!plain)
        return std::unexpected(plain.error());
    if (!root.startsWith(u'/') || root.contains(QChar(u'\0')))
        return std::unexpected(invalid(root, QStringLiteral("The folder is not an absolute path")));
    const auto canonicalRoot = realPath(root);
    if (!canonicalRoot)
        return std::unexpected(FileError::fromCode(canonicalRoot.error(), root));

    QString target = root;
    // resolve() refuses an empty path, so the root is opened directly.
    if (!plain->isEmpty()) {
        const auto resolved = resolve(root, *plain);
        if (!resolved)
            return std::unexpected(resolved.error());
        target = *resolved;
    }

    int fd = -1;
    do {
        // O_DIRECTORY makes the open fail with ENOTDIR when the target is not a folder.
        fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::unexpected(FileError::fromCode(errno, target));

    // Where the descriptor really leads, as the kernel knows it. Without /proc the
    // check made before opening stands alone.
    char buffer[PATH_MAX + 1];
    const QByteArray link = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
    // readlink adds no terminating NUL, so the length it returns must go along with the buffer.
    const ssize_t length = ::readlink(link.constData(), buffer, PATH_MAX);
    if (length > 0) {
        const QString opened = QFile::decodeName(QByteArray(buffer, length));
        // The root is not strictly inside itself, so opening it calls for equality instead.
        const bool confined = plain->isEmpty() ? opened == *canonicalRoot : isStrictlyInside(*canonicalRoot, opened);
        // Ownership of the descriptor passes to the caller only on success; a refusal has to close
        // it here.
        if (!confined) {
            ::close(fd);
            return std::unexpected(outside(target));
        }
    }
    return fd;
}

bool isStrictlyInside(QStringView root, QStringView path)
{
    const QString base = withoutTrailingSlashes(root);
    if (base.isEmpty())
        return false;
    if (base == u"/")
        return path.size() > 1 && path.startsWith(u'/');
    // The length test comes first and keeps at() in range. For root "/vault", "/vault2/x" fails
    // because unit 6 is "2", and "/vault/" fails for having nothing after the separator.
    return path.size() > base.size() + 1 && path.startsWith(base) && path.at(base.size()) == u'/';
}

bool isValidName(QStringView name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

} // namespace SafePath
