/*
 * Appends one timestamped line per call to the debug log when the environment switch is on. write
 * asks enabled first, so a disabled log costs no formatting or file access, then opens, checks,
 * writes and closes the file each time, holding no descriptor between calls. The switch is cached
 * in g_switch, with g_switchMutex guarding its first reading.
 */
#include "platformdebuglog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// -1 unknown, 0 off, 1 on.
std::atomic<int> g_switch{-1};
std::mutex g_switchMutex;

} // namespace

bool PlatformDebugLog::switchFromEnvironment(const QProcessEnvironment& environment)
{
    if (environment.value(QStringLiteral("QUILLMERE_DEBUG_LOG")) == QLatin1String("1"))
        return true;
    return environment.value(QStringLiteral("SCRIVLET_DEBUG_LOG")) == QLatin1String("1");
}

bool PlatformDebugLog::enabled()
{
    int value = g_switch.load();
    if (value < 0) {
        std::lock_guard lock(g_switchMutex);
        // Looked at again under the lock, since another thread may have stored the answer while
        // this one waited.
        value = g_switch.load();
        if (value < 0) {
            value = switchFromEnvironment(QProcessEnvironment::systemEnvironment()) ? 1 : 0;
            g_switch.store(value);
        }
    }
    return value == 1;
}

void PlatformDebugLog::resetForTesting()
{
    g_switch.store(-1);
}

QString PlatformDebugLog::filePath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value counts as unset; otherwise the log's place would depend on the working
    // directory.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quillmere/QuillmereDebug.log");
}

QString PlatformDebugLog::line(const QDateTime& when, const QString& message)
{
    // Converting to UTC is what makes the fixed "+0000" below true.
    const QString time = when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QLatin1Char('[') + time + QStringLiteral(" +0000] ") + message + QLatin1Char('\n');
}

void PlatformDebugLog::write(const QString& format, const QList<FormatArg>& arguments)
{
    if (!enabled())
        return;
    const QString message = PrintfFormat::formatLenient(format, arguments, QLocale::c());
    const QByteArray bytes = line(QDateTime::currentDateTimeUtc(), message).toUtf8();

    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return;
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // O_NOFOLLOW makes the open fail when the file name is a symbolic link, and O_APPEND puts each
    // write at the current end. The mode counts only when this call creates the file.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    // A file left readable by others (made by an older build, say) is closed to them.
    if ((info.st_mode & 077) != 0 && info.st_uid == ::geteuid())
        ::fchmod(fd, 0600);
    qsizetype written = 0;
    // write may take fewer bytes than asked, so the loop resumes after those already written; an
    // error drops the rest of the line.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
}
