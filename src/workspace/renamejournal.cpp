#include "renamejournal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileerrortext.h"
#include "foundation/boundedfilereader.h"
#include "foundation/filedescriptor.h"
#include "foundation/keyvaluestore.h"
#include "foundation/safefileops.h"
#include "foundation/safepath.h"
#include "workspacelog.h"

namespace {

// The largest record that is read: hundreds of thousands of notes' states. A larger
// file is not one of ours.
constexpr qint64 recordLimit = qint64(64) * 1024 * 1024;
// A line: the SHA-256 of its text in hexadecimal, a blank, the text (a JSON object).
constexpr qsizetype checksumLength = 64;
const QString recordSuffix = QStringLiteral(".record");

// Writing, reading and removing records is one step for every thread of this run. Each
// record is written by the one run that made its rename, so runs need no lock between
// them.
QMutex& journalLock()
{
    static QMutex lock;
    return lock;
}

QSet<QString>& runningRenames()
{
    static QSet<QString> running;
    return running;
}

std::atomic<qint64> spentNanoseconds{0};
std::atomic<qint64> writeCount{0};
std::atomic<qint64> largestRecord{0};

// Adds the time of one change of a record to the costs.
class CostTimer {
public:
    CostTimer() { m_timer.start(); }
    ~CostTimer()
    {
        spentNanoseconds += m_timer.nsecsElapsed();
        ++writeCount;
    }

private:
    QElapsedTimer m_timer;
};

void noteRecordSize(qint64 size)
{
    qint64 largest = largestRecord.load();
    while (size > largest && !largestRecord.compare_exchange_weak(largest, size)) {
    }
}

QString plainRoot(const QString& vaultRoot)
{
    QString path = vaultRoot;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The folder of a vault's records: named after the SHA-256 of the vault folder's path.
QString vaultFolder(const QString& root)
{
    return RenameJournal::folder() + u'/'
        + QString::fromLatin1(QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

// An id names a file: letters, digits and "-" only.
bool isUsableId(const QString& id)
{
    return !id.isEmpty() && id.size() <= 64 && std::all_of(id.cbegin(), id.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
}

QByteArray checksummedLine(const QJsonObject& object)
{
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex() + ' ' + json + '\n';
}

QJsonObject notesObject(const QHash<QString, RenameJournal::NoteState>& notes)
{
    QJsonObject object;
    for (auto it = notes.cbegin(); it != notes.cend(); ++it)
        object.insert(it.key(), QJsonArray{it->before, it->after});
    return object;
}

// Whether the line (without its line end) is one the record wrote: the SHA-256 of its
// text, a blank, the text.
bool isWholeLine(QByteArrayView line)
{
    return line.size() > checksumLength + 1 && line.at(checksumLength) == ' '
        && QCryptographicHash::hash(line.sliced(checksumLength + 1), QCryptographicHash::Sha256).toHex()
        == line.first(checksumLength);
}

bool isChecksum(const QString& text)
{
    return text.size() == checksumLength && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

// The notes of a line, into notes (a later state of a note replaces an earlier one);
// false when they are not notes' states.
bool readNotes(const QJsonValue& value, QHash<QString, RenameJournal::NoteState>& notes)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonArray sums = it.value().toArray();
        if (it.key().isEmpty() || sums.size() != 2)
            return false;
        const QString before = sums.at(0).toString();
        const QString after = sums.at(1).toString();
        if (!isChecksum(before) || !isChecksum(after))
            return false;
        notes.insert(it.key(), {before, after});
    }
    return true;
}

// A relative path below the vault in its plain form, as the program records them.
bool isPlainRelativePath(const QString& path)
{
    const auto plain = SafePath::normalise(path);
    return plain && !plain->isEmpty() && *plain == path;
}

// The path names a place inside the vault, symbolic links followed.
bool isInside(const QString& root, const QString& path)
{
    return isPlainRelativePath(path) && SafePath::resolve(root, path).has_value();
}

struct Read {
    RenameJournal::Entry entry;
    double started = 0; // when the rename began, for the order of renames
};

// Whether what the record says it renamed, and the notes it names, lie inside the vault.
bool isAllInside(const QString& root, const RenameJournal::Entry& entry)
{
    bool inside = isInside(root, entry.from) && isInside(root, entry.to);
    for (auto it = entry.notes.cbegin(); inside && it != entry.notes.cend(); ++it)
        inside = isPlainRelativePath(it.key());
    return inside;
}

Read readRecord(const QString& root, const QString& path, const QString& id)
{
    Read read;
    RenameJournal::Entry& entry = read.entry;
    entry.id = id;
    bool header = false;
    const auto damaged = [&](const QString& why) {
        qCWarning(lcWorkspace).noquote() << "The record of the rename" << id << "in" << root
                                         << "cannot be used:" << why;
        entry.problem = RenameJournal::Problem::unreadable;
        // What could be read of it is taken as written only while it stays inside the vault.
        if (header && !isAllInside(root, entry))
            entry.problem = RenameJournal::Problem::outside;
        return read;
    };
    const auto contents = BoundedFileReader::read(path, recordLimit);
    if (!contents)
        return damaged(fileErrorText(contents.error()));
    const QByteArray& bytes = contents->bytes;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            // A last line without its end: one whose append a crash cut short, unless
            // only its line end is missing (it checks whole). One cut short is left out:
            // the notes it names were not written yet (a batch is written only once its
            // line is on disk), and the rest stands.
            end = bytes.size();
            if (!isWholeLine(QByteArrayView(bytes).sliced(start))) {
                qCInfo(lcWorkspace).noquote() << "The record of the rename" << id << "in" << root
                                              << "ends in a line cut short, which is left out";
                break;
            }
        }
        const QByteArrayView line(bytes.constData() + start, end - start);
        start = end + 1;
        if (line.size() <= checksumLength + 1 || line.at(checksumLength) != ' ')
            return damaged(QStringLiteral("a line is not a record's line"));
        const QByteArrayView json = line.sliced(checksumLength + 1);
        if (QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex() != line.first(checksumLength))
            return damaged(QStringLiteral("a line does not match its checksum"));
        const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray());
        if (!document.isObject())
            return damaged(QStringLiteral("a line is not a JSON object"));
        const QJsonObject object = document.object();
        if (object.contains(u"rename")) {
            // The rename itself, or a later form of it that replaces it.
            const QString kind = object.value(u"kind").toString();
            if (object.value(u"rename").toString() != id || object.value(u"vault").toString() != root
                || !object.value(u"from").isString() || !object.value(u"to").isString()
                || !object.value(u"name").isString() || !object.value(u"process").isDouble()
                || (kind != u"note" && kind != u"folder"))
                return damaged(QStringLiteral("it does not describe a rename of this vault"));
            entry.processId = qint64(object.value(u"process").toDouble());
            entry.folder = kind == u"folder";
            entry.from = object.value(u"from").toString();
            entry.to = object.value(u"to").toString();
            entry.name = object.value(u"name").toString();
            entry.notes.clear();
            read.started = object.value(u"started").toDouble();
            header = true;
        } else if (!header) {
            return damaged(QStringLiteral("it names notes before the rename"));
        }
        if (!readNotes(object.value(u"notes"), entry.notes))
            return damaged(QStringLiteral("its notes are not notes' states"));
    }
    if (!header)
        return damaged(QStringLiteral("it is empty"));

    // Its paths are taken as they are written only while they stay inside the vault.
    if (!isAllInside(root, entry)) {
        qCWarning(lcWorkspace).noquote() << "The record of the rename" << id << "in" << root
                                         << "names a place outside the vault:" << entry.from << entry.to;
        entry.problem = RenameJournal::Problem::outside;
    }
    return read;
}

void syncFolder(const QString& path)
{
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// The folders of a vault's records, open to the user alone.
std::expected<QString, FileError> makeVaultFolder(const QString& root)
{
    const QString base = RenameJournal::folder();
    const QString state = QFileInfo(QFileInfo(base).absolutePath()).absolutePath();
    QDir().mkpath(state);
    for (const QString& each : {QFileInfo(base).absolutePath(), base, vaultFolder(root)}) {
        const QByteArray native = QFile::encodeName(each);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(FileError::fromCode(errno, each));
        struct stat info { };
        if (::stat(native.constData(), &info) != 0)
            return std::unexpected(FileError::fromCode(errno, each));
        if (!S_ISDIR(info.st_mode))
            return std::unexpected(FileError::fromCode(ENOTDIR, each));
        if ((info.st_mode & 077) != 0 && info.st_uid == ::geteuid())
            ::chmod(native.constData(), 0700);
    }
    return vaultFolder(root);
}

// The size of the record without a last line cut short (one without its line end): the
// end of its last whole line.
std::expected<qint64, FileError> wholeLinesSize(int fd, qint64 size, const QString& path)
{
    constexpr qint64 stretch = 4096;
    char buffer[stretch];
    for (qint64 end = size; end > 0;) {
        const qint64 start = std::max<qint64>(0, end - stretch);
        const ssize_t got = ::pread(fd, buffer, size_t(end - start), off_t(start));
        if (got != ssize_t(end - start))
            return std::unexpected(FileError::fromCode(got < 0 ? errno : EIO, path));
        for (qint64 i = end - start - 1; i >= 0; --i) {
            if (buffer[i] == '\n')
                return start + i + 1;
        }
        end = start;
    }
    return 0;
}

// The line that names each rename of this run, as it was written last: a record cut
// down to nothing by a torn first line gets it back before its next line.
QHash<QString, QByteArray>& renameLines()
{
    static QHash<QString, QByteArray> lines;
    return lines;
}

// Appends a line to a record that exists, flushed to disk. A last line that a crash cut
// short goes first, or the new line would run on from it (one that lacks only its line
// end gets it); a record that held nothing more gets the line of its rename first, when
// this run made it (renameLine). A line that could not be written whole is taken off
// again, so that what the record held stays readable.
std::expected<void, FileError> append(const QString& path, const QByteArray& line, const QByteArray& renameLine = {})
{
    QByteArray bytes = line;
    const QByteArray native = QFile::encodeName(path);
    const FileDescriptor fd(::open(native.constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
    if (fd.get() < 0)
        return std::unexpected(FileError::fromCode(errno, path));
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return std::unexpected(FileError::fromCode(errno, path));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(FileError::fromCode(EINVAL, path));
    const auto whole = wholeLinesSize(fd.get(), info.st_size, path);
    if (!whole)
        return std::unexpected(whole.error());
    if (*whole < info.st_size) {
        QByteArray last(qsizetype(info.st_size - *whole), Qt::Uninitialized);
        if (::pread(fd.get(), last.data(), size_t(last.size()), off_t(*whole)) != ssize_t(last.size()))
            return std::unexpected(FileError::fromCode(errno ? errno : EIO, path));
        if (isWholeLine(last)) {
            bytes.prepend('\n');
        } else {
            if (::ftruncate(fd.get(), *whole) != 0)
                return std::unexpected(FileError::fromCode(errno, path));
            info.st_size = *whole;
        }
    }
    if (info.st_size == 0 && line != renameLine) {
        // Nothing is left to say which rename the line belongs to.
        if (renameLine.isEmpty())
            return std::unexpected(FileError::fromCode(EBADMSG, path));
        bytes.prepend(renameLine);
    }
    if (!SafeFileOps::writeAll(fd.get(), bytes) || (::fdatasync(fd.get()) != 0 && errno != EINVAL)) {
        const int code = errno;
        if (::ftruncate(fd.get(), info.st_size) == 0)
            ::fdatasync(fd.get());
        return std::unexpected(FileError::fromCode(code, path));
    }
    noteRecordSize(info.st_size + bytes.size());
    return {};
}

// The renames an earlier version kept in the key-value store for the vault become record
// files, and the key goes once they are. What does not read as a rename there becomes a
// record that does not read either (an empty one), to be reported as such.
void takeOverStoredRenames(const QString& root)
{
    KeyValueStore& store = KeyValueStore::shared();
    const QString key = RenameJournal::keyPrefix + root;
    const std::optional<QByteArray> data = store.data(key);
    if (!data)
        return;
    bool taken = true;
    const auto failed = [&](const QString& id, const QString& failure) {
        qCWarning(lcWorkspace).noquote() << "The stored rename" << id << "of" << root
                                         << "stays in the settings for now:" << failure;
        taken = false;
    };
    const auto takeOverUnreadable = [&] {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const auto folder = makeVaultFolder(root);
        const auto made = folder ? SafeFileOps::replaceFile(RenameJournal::recordFile(root, id), QByteArray())
                                 : std::expected<void, FileError>(std::unexpected(folder.error()));
        if (!made)
            failed(id, fileErrorText(made.error()));
    };
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isArray())
        takeOverUnreadable();
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        RenameJournal::Entry entry;
        entry.id = object.value(u"id").toString();
        if (!isUsableId(entry.id))
            entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry.processId = qint64(object.value(u"process").toDouble());
        entry.folder = object.value(u"kind").toString() == u"folder";
        entry.from = object.value(u"from").toString();
        entry.to = object.value(u"to").toString();
        entry.name = object.value(u"name").toString();
        bool readable = !entry.from.isEmpty() && !entry.to.isEmpty();
        const QJsonObject notes = object.value(u"notes").toObject();
        for (auto it = notes.begin(); it != notes.end(); ++it) {
            const QJsonArray sums = it.value().toArray();
            readable = readable && isChecksum(sums.at(0).toString()) && isChecksum(sums.at(1).toString());
            entry.notes.insert(it.key(), {sums.at(0).toString(), sums.at(1).toString()});
        }
        if (!readable) {
            takeOverUnreadable();
            continue;
        }
        QString failure;
        if (!RenameJournal::add(root, entry, &failure))
            failed(entry.id, failure);
    }
    if (taken)
        store.remove(key);
}

} // namespace

QString RenameJournal::folder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quillmere/renames");
}

QString RenameJournal::recordFile(const QString& vaultRoot, const QString& id)
{
    return vaultFolder(plainRoot(vaultRoot)) + u'/' + id + recordSuffix;
}

QList<RenameJournal::Entry> RenameJournal::entries(const QString& vaultRoot)
{
    const QString root = plainRoot(vaultRoot);
    takeOverStoredRenames(root);
    QMutexLocker locker(&journalLock());

    QList<Read> read;
    const QDir folder(vaultFolder(root));
    for (const QString& file : folder.entryList({u'*' + recordSuffix}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString id = file.chopped(recordSuffix.size());
        if (isUsableId(id))
            read.append(readRecord(root, folder.filePath(file), id));
    }
    std::stable_sort(read.begin(), read.end(), [](const Read& a, const Read& b) {
        return a.started != b.started ? a.started < b.started : a.entry.id < b.entry.id;
    });
    QList<Entry> entries;
    for (Read& each : read)
        entries.append(std::move(each.entry));
    return entries;
}

bool RenameJournal::add(const QString& vaultRoot, const Entry& entry, QString* failure)
{
    const QString root = plainRoot(vaultRoot);
    if (!isUsableId(entry.id)) {
        if (failure)
            *failure = QStringLiteral("The rename's id cannot name a file");
        return false;
    }
    // Renames of a run are ordered by when they began, also within one clock tick.
    static std::atomic<qint64> lastStarted{0};
    const qint64 now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    qint64 last = lastStarted.load();
    qint64 started = 0;
    do {
        started = std::max(last + 1, now);
    } while (!lastStarted.compare_exchange_weak(last, started));
    const QByteArray line = checksummedLine(QJsonObject{
        {QStringLiteral("rename"), entry.id},
        {QStringLiteral("vault"), root},
        {QStringLiteral("process"), double(entry.processId)},
        {QStringLiteral("kind"), entry.folder ? QStringLiteral("folder") : QStringLiteral("note")},
        {QStringLiteral("from"), entry.from},
        {QStringLiteral("to"), entry.to},
        {QStringLiteral("name"), entry.name},
        {QStringLiteral("started"), double(started)},
        {QStringLiteral("notes"), notesObject(entry.notes)},
    });

    QMutexLocker locker(&journalLock());
    const CostTimer cost;
    const auto folder = makeVaultFolder(root);
    if (!folder) {
        if (failure)
            *failure = fileErrorText(folder.error());
        return false;
    }
    const QString path = recordFile(root, entry.id);
    // A later form of the rename (its first name was taken) is appended: the last one
    // read wins.
    if (QFileInfo(path).isFile()) {
        if (auto appended = append(path, line, line); !appended) {
            if (failure)
                *failure = fileErrorText(appended.error());
            return false;
        }
        renameLines().insert(entry.id, line);
        return true;
    }
    // A new record appears whole, and stays when the machine stops.
    if (auto created = SafeFileOps::replaceFile(path, line); !created) {
        if (failure)
            *failure = fileErrorText(created.error());
        return false;
    }
    syncFolder(*folder);
    noteRecordSize(line.size());
    renameLines().insert(entry.id, line);
    return true;
}

bool RenameJournal::recordNotes(const QString& vaultRoot, const QString& id, const QHash<QString, NoteState>& notes,
                                QString* failure)
{
    if (!isUsableId(id)) {
        if (failure)
            *failure = QStringLiteral("The rename's id cannot name a file");
        return false;
    }
    const QByteArray line = checksummedLine(QJsonObject{{QStringLiteral("notes"), notesObject(notes)}});
    QMutexLocker locker(&journalLock());
    const CostTimer cost;
    // Only to a record that is there: notes without their rename would be a record that
    // does not read.
    if (auto appended = append(recordFile(vaultRoot, id), line, renameLines().value(id)); !appended) {
        if (failure)
            *failure = fileErrorText(appended.error());
        return false;
    }
    return true;
}

bool RenameJournal::remove(const QString& vaultRoot, const QString& id)
{
    if (!isUsableId(id))
        return true;
    const QString root = plainRoot(vaultRoot);
    QMutexLocker locker(&journalLock());
    const CostTimer cost;
    const QString path = recordFile(root, id);
    renameLines().remove(id);
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        qCWarning(lcWorkspace).noquote() << "The finished rename" << id << "stays in the record of" << root
                                         << "for now:" << fileErrorText(FileError::fromCode(errno, path));
        return false;
    }
    const QString folder = vaultFolder(root);
    syncFolder(folder);
    // The vault's folder goes with its last record.
    ::rmdir(QFile::encodeName(folder).constData());
    return true;
}

void RenameJournal::setRunning(const QString& id, bool running)
{
    QMutexLocker locker(&journalLock());
    if (running)
        runningRenames().insert(id);
    else
        runningRenames().remove(id);
}

bool RenameJournal::isRunning(const QString& id)
{
    QMutexLocker locker(&journalLock());
    return runningRenames().contains(id);
}

bool RenameJournal::belongsToAnotherRun(const Entry& entry)
{
    if (entry.processId <= 0 || entry.processId == QCoreApplication::applicationPid())
        return false;
    // A running process of the same program: after a restart of the machine the number
    // may belong to anything else.
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry.processId)).symLinkTarget();
    return !program.isEmpty() && program == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

RenameJournal::Costs RenameJournal::costs()
{
    return {spentNanoseconds.load(), writeCount.load(), largestRecord.load()};
}
