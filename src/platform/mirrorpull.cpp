/*
 * Reads the notes of a pull reply and writes them into a vault folder without replacing a local
 * file. The envelope reader yields a list of notes, and the writer takes them in order, adding to
 * one shared result. For each note the path is checked as text and on disk, then the folders are
 * walked through open descriptors, and the file is placed under its name or a conflict name. Both
 * kinds of placement go through a temporary file in the same folder, so a half-written note never
 * appears under a final name. The first failure ends the run and leaves earlier files in place.
 */
#include "mirrorpull.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/safefileops.h"
#include "foundation/safepath.h"
#include "platformlog.h"
#include "settings/l10n.h"

#ifndef RENAME_NOREPLACE
// The kernel's flag value, for C library headers that do not define it.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace MirrorPullWire {

namespace {

JsonResult<PullNote> readNote(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("PullEnvelope.Note: expected an object")});
    JsonReader r(value, QStringLiteral("PullEnvelope.Note"));
    PullNote note;
    // The id is the one required field. A note may lack path or content and still read; the writer
    // skips it later.
    note.id = r.string(QStringLiteral("id"));
    note.path = r.optString(QStringLiteral("path"));
    note.title = r.optString(QStringLiteral("title"));
    note.content = r.optString(QStringLiteral("content"));
    note.updatedAt = r.optString(QStringLiteral("updated_at"));
    if (!r.ok())
        return std::unexpected(r.error());
    return note;
}

} // namespace

JsonResult<QList<PullNote>> readEnvelope(const QByteArray& body)
{
    const auto parsed = Json::parse(body);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (!parsed->isObject())
        return std::unexpected(JsonError{QStringLiteral("PullEnvelope: expected an object")});
    JsonReader r(*parsed, QStringLiteral("PullEnvelope"));
    const auto data = r.optArray(QStringLiteral("data"));
    const auto notes = r.optArray(QStringLiteral("notes"));
    if (!r.ok())
        return std::unexpected(r.error());
    // Both lists must read, whichever is used.
    QList<PullNote> fromData;
    QList<PullNote> fromNotes;
    if (data) {
        auto decoded = Json::decodeArray<PullNote>(QJsonValue(*data), &readNote);
        if (!decoded)
            return std::unexpected(JsonError{QStringLiteral("\"data\": ") + decoded.error().message});
        fromData = *decoded;
    }
    if (notes) {
        auto decoded = Json::decodeArray<PullNote>(QJsonValue(*notes), &readNote);
        if (!decoded)
            return std::unexpected(JsonError{QStringLiteral("\"notes\": ") + decoded.error().message});
        fromNotes = *decoded;
    }
    // Tests presence, not length: an empty "data" beside a filled "notes" gives no notes.
    if (data)
        return fromData;
    return fromNotes;
}

QString conflictStamp(const QDateTime& localTime)
{
    return QLocale::c().toString(localTime, QStringLiteral("yyyy-MM-dd-HHmmss"));
}

QString conflictName(const QString& fileName, const QString& stamp, int attempt)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot at the start or the end marks no extension, so ".hidden" and "note." get the suffix at
    // their end. In "Plan.md" the dot is at 4 of 7 characters, so with stamp S the second attempt
    // gives "Plan.conflict-S-2.md".
    const bool hasExtension = dot > 0 && dot < fileName.size() - 1;
    const QString base = hasExtension ? fileName.left(dot) : fileName;
    QString name = base + QStringLiteral(".conflict-") + stamp;
    if (attempt > 1)
        name += QLatin1Char('-') + QString::number(attempt);
    if (hasExtension)
        name += fileName.mid(dot);
    return name;
}

} // namespace MirrorPullWire

namespace {

// Sole owner of a file descriptor, closed on destruction; -1 means it holds none. It can be moved
// but not copied, since two owners would close the same number twice, and the second close could
// hit an unrelated file opened since.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f = -1)
        : fd(f)
    {
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept
        : fd(std::exchange(other.fd, -1))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        // Without this test a self-move would close the descriptor and then keep nothing.
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

PlatformFailure unsafe(const QString& relativePath)
{
    return PlatformFailure(TessaramindError::unknown(
        L10n::f(QStringLiteral("services.tessaramindservice.unsafe_mirror_path_outside_vault"), {relativePath})));
}

PlatformFailure fileFailure(int code, const QString& path)
{
    return PlatformFailure::fileSystem(FileError::fromCode(code, path));
}

// Renames within one folder and fails with EEXIST when the new name is taken, where a plain rename
// would replace it. Returns 0, or -1 with errno set.
int renameNoReplaceAt(int dir, const QByteArray& from, const QByteArray& to)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    int rc = ::renameat2(dir, from.constData(), dir, to.constData(), RENAME_NOREPLACE);
#else
    int rc = int(::syscall(SYS_renameat2, dir, from.constData(), dir, to.constData(), RENAME_NOREPLACE));
#endif
    // Only the three codes that can mean the flag or call is not supported lead to the link
    // fallback. Others, EEXIST above all, go back to the caller, which relies on that code to try
    // another name.
    if (rc == 0 || (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP))
        return rc;
    // A file system without the flag: link() never replaces an existing name either.
    if (::linkat(dir, from.constData(), dir, to.constData(), 0) != 0)
        return -1;
    ::unlinkat(dir, from.constData(), 0);
    return 0;
}

// Writes bytes to a new temporary file in the folder and moves it to name, which must
// not exist: false with errno EEXIST when it does. The temporary file never stays.
bool placeNewFile(int dir, const QString& name, const QByteArray& bytes, int& error)
{
    QByteArray temporary;
    int fd = -1;
    // A name already in use or an interrupted call leads to a new random name, at most 100 times;
    // another error ends the attempt at once.
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        temporary =
            QByteArrayLiteral(".quillmere-pull-") + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        // O_EXCL makes the call fail on an existing name, so the file opened here is a new one.
        // The mode is narrowed by the process's umask.
        fd =
            ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR) {
            error = errno;
            return false;
        }
    }
    if (fd < 0) {
        error = EEXIST;
        return false;
    }
    // The data is flushed before the rename, so that the final name is not given to content that
    // has not reached the disk.
    const bool written = SafeFileOps::writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Kept now because the close below may change errno.
    const int writeError = errno;
    // The close stands first in the condition so that it runs whether or not the write succeeded.
    if (::close(fd) != 0 || !written) {
        error = written ? errno : writeError;
        ::unlinkat(dir, temporary.constData(), 0);
        return false;
    }
    if (renameNoReplaceAt(dir, temporary, QFile::encodeName(name)) != 0) {
        // Saved before the unlink, which may set errno itself.
        error = errno;
        ::unlinkat(dir, temporary.constData(), 0);
        return false;
    }
    return true;
}

// The text of the regular file name in the folder, read without following a symbolic
// link, without a leading byte-order mark; nothing when it is not a regular file or
// not valid UTF-8.
std::optional<QString> readExisting(int dir, const QString& name)
{
    // O_NONBLOCK keeps the open from waiting when the name is a pipe without a writer; the type
    // check below then rejects it. A symbolic link already fails here because of O_NOFOLLOW.
    const int fd = ::openat(dir, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    Descriptor file(fd);
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    // Stateless makes a multi-byte character cut off at the end of the file count as an error
    // instead of being held back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// Cleaning the path drops a trailing slash. writeOne relies on this when it cuts the root off a
// target by length.
MirrorPullWriter::MirrorPullWriter(QString vaultPath, QString stamp)
    : m_root(QDir::cleanPath(vaultPath))
    , m_stamp(std::move(stamp))
{
}

PlatformResult<PullResult> MirrorPullWriter::write(const QList<PullNote>& notes)
{
    PullResult result;
    for (const PullNote& note : notes) {
        // Such a note is neither written nor counted. An empty content is still present and gives
        // an empty file.
        if (!note.path || !note.content)
            continue;
        QString relative = *note.path;
        // The comparison is case-sensitive: "Plan" becomes "Plan.md", and "Plan.MD" becomes
        // "Plan.MD.md".
        if (!relative.endsWith(QLatin1String(".md")))
            relative += QStringLiteral(".md");
        if (auto written = writeOne(relative, *note.content, result); !written)
            return std::unexpected(written.error());
    }
    return result;
}

PlatformResult<void> MirrorPullWriter::writeOne(const QString& relativePath, const QString& content, PullResult& result)
{
    QString relative = relativePath;
    // A leading slash is taken to mean the vault's root, so "/Notes/a.md" lands in the vault's
    // Notes folder.
    if (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    // A null character would end the name early in the system calls, so the path opened would
    // differ from the path checked.
    if (relative.contains(QChar(u'\0')))
        return std::unexpected(unsafe(relativePath));

    // As written: ".." resolved as text must stay below the root.
    const QString target = QDir::cleanPath(m_root + QLatin1Char('/') + relative);
    // With root "/v", "a/../b.md" becomes "/v/b.md" and passes, while "../b.md" becomes "/b.md"
    // and is refused. The root itself is refused too, as it names no file below it.
    if (!SafePath::isStrictlyInside(m_root, target))
        return std::unexpected(unsafe(relativePath));

    // On disk: the deepest existing folder on the way, resolved, must lie inside the
    // resolved root.
    const auto canonicalRoot = SafePath::canonical(m_root);
    if (!canonicalRoot)
        return std::unexpected(PlatformFailure::fileSystem(canonicalRoot.error()));
    const auto canonicalTarget = SafePath::canonical(target);
    // A loop of symbolic links is let through to the next check, which reports it as an unsafe
    // path instead of a file-system failure.
    if (!canonicalTarget && canonicalTarget.error().code != ELOOP)
        return std::unexpected(PlatformFailure::fileSystem(canonicalTarget.error()));
    if (!canonicalTarget || !SafePath::isStrictlyInside(*canonicalRoot, *canonicalTarget))
        return std::unexpected(unsafe(relativePath));

    // Folders one level at a time, never entered through a symbolic link.
    Descriptor folder(::open(QFile::encodeName(*canonicalRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        return std::unexpected(fileFailure(errno, *canonicalRoot));
    // The root "/" already ends in the separator, so one character is cut; any other root needs
    // its length plus one. For "/v" and "/v/a/b.md" that is 3, leaving "a" and "b.md".
    const QStringList segments =
        target.mid(m_root == QLatin1String("/") ? 1 : m_root.size() + 1).split(QLatin1Char('/'));
    QString reached = m_root;
    // Stops before the last segment, which is the file name.
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        const QByteArray name = QFile::encodeName(segments.at(i));
        reached += QLatin1Char('/') + segments.at(i);
        // An existing entry is accepted here whatever its type; the open below fails unless it is
        // a real folder.
        if (::mkdirat(folder.fd, name.constData(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(fileFailure(errno, reached));
        const int next = ::openat(folder.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            struct stat info { };
            // The error of the open does not clearly tell a symbolic link from a plain file, so
            // the entry is looked at to report a link as unsafe.
            if (::fstatat(folder.fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
                return std::unexpected(unsafe(relativePath));
            return std::unexpected(fileFailure(errno, reached));
        }
        // The move assignment closes the parent, so one folder is open at a time.
        folder = Descriptor(next);
    }

    const QString fileName = segments.last();
    const QByteArray utf8 = content.toUtf8();
    struct stat info { };
    // The link itself is examined, not its target, so a dangling symbolic link counts as existing
    // and leads to a conflict copy.
    const bool exists = ::fstatat(folder.fd, QFile::encodeName(fileName).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists) {
        if (errno != ENOENT)
            return std::unexpected(fileFailure(errno, target));
        int error = 0;
        if (placeNewFile(folder.fd, fileName, utf8, error)) {
            ++result.downloaded;
            return {};
        }
        if (error != EEXIST)
            return std::unexpected(fileFailure(error, target));
        // Someone put a file there meanwhile: judge it as an existing one.
    }

    // The file is read without its byte-order mark, so the note's own mark is not
    // compared either.
    const QStringView text = content.startsWith(QChar::ByteOrderMark) ? QStringView(content).mid(1) : content;
    // Both sides are put in composed form, so an accented letter stored as one character equals
    // the same letter with a combining accent. Equal text adds to neither count. An entry that
    // cannot be read as UTF-8 text compares as different and gets a conflict copy.
    if (const auto existing = readExisting(folder.fd, fileName); existing
        && existing->normalized(QString::NormalizationForm_C)
            == text.toString().normalized(QString::NormalizationForm_C))
        return {};

    const QString folderPath = target.left(target.size() - fileName.size());
    // The placement itself finds out whether a copy's name is free; there is no separate test that
    // another process could outrun. A taken name gives EEXIST and moves on to the next number.
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString copy = MirrorPullWire::conflictName(fileName, m_stamp, attempt);
        int error = 0;
        if (placeNewFile(folder.fd, copy, utf8, error)) {
            ++result.conflicts;
            return {};
        }
        if (error != EEXIST)
            return std::unexpected(fileFailure(error, folderPath + copy));
    }
    // Reached when 1,000 names were taken; the failure names the first of them.
    return std::unexpected(fileFailure(EEXIST, folderPath + MirrorPullWire::conflictName(fileName, m_stamp, 1)));
}
