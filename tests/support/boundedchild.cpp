#include "boundedchild.h"

#include <QFile>
#include <QThreadPool>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace BoundedChild {

namespace {

// The size of this process's address space (VmSize), in bytes; 0 when unknown.
qint64 addressSpaceBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

[[noreturn]] void runChild(qint64 extraBytes, int seconds, const std::function<bool()>& work)
{
    // A thread the child starts gets an event dispatcher of its own. GLib's would take
    // locks of GLib's allocator that some thread of the parent may have held at the fork
    // (a pool thread starting or ending), and the child would wait for them for ever.
    qputenv("QT_NO_GLIB", "1");
    mallopt(M_ARENA_MAX, 1);
    QThreadPool::globalInstance()->setMaxThreadCount(4);
    const qint64 start = addressSpaceBytes();
    if (start <= 0) {
        std::fprintf(stderr, "bounded child: cannot read the address space size\n");
        _exit(3);
    }
    const rlim_t memory = rlim_t(start + extraBytes);
    const rlimit addressSpace{memory, memory};
    const rlimit processorTime{rlim_t(seconds), rlim_t(seconds) + 1};
    if (::setrlimit(RLIMIT_AS, &addressSpace) != 0 || ::setrlimit(RLIMIT_CPU, &processorTime) != 0) {
        std::fprintf(stderr, "bounded child: setrlimit: %s\n", std::strerror(errno));
        _exit(3);
    }
    ::alarm(unsigned(seconds));
    bool passed = false;
    try {
        passed = work();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bounded child: %s\n", error.what());
        _exit(4);
    }
    std::fflush(stderr);
    _exit(passed ? 0 : 1);
}

} // namespace

Outcome run(qint64 extraBytes, int seconds, const std::function<bool()>& work)
{
    // Threads do not survive a fork: the child must not find pool threads that only the
    // parent has.
    QThreadPool::globalInstance()->waitForDone();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
        return {false, QStringLiteral("fork: ") + QString::fromLocal8Bit(std::strerror(errno))};
    if (child == 0)
        runChild(extraBytes, seconds, work);

    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0)
        return {false, QStringLiteral("waitpid: ") + QString::fromLocal8Bit(std::strerror(errno))};
    const QString limits =
        QStringLiteral(" (limits: %1 MiB more address space, %2 s)").arg(extraBytes / (1024 * 1024)).arg(seconds);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return {false,
                QStringLiteral("the child was ended by signal %1 (%2)")
                        .arg(signal)
                        .arg(QString::fromLocal8Bit(strsignal(signal)))
                    + limits};
    }
    const int code = WEXITSTATUS(status);
    switch (code) {
    case 0: return {true, QStringLiteral("passed")};
    case 1: return {false, QStringLiteral("the child's checks failed (see its output)")};
    default: return {false, QStringLiteral("the child failed with exit code %1").arg(code) + limits};
    }
}

} // namespace BoundedChild
