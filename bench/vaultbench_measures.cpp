/*
 * Supplies the benchmark's figures from the system: processor time and page faults from getrusage,
 * memory and load from Linux's /proc, and rg's times from processes it starts and waits for. The
 * getrusage counters only grow, so callers read them before and after and subtract. If a /proc
 * file cannot be opened, the readers give zeros or "unknown" and the benchmark goes on.
 */
#include "vaultbench_measures.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace VaultBench {

// Takes a copy because it sorts. An even count gives the upper of the two middle values, so 1, 2,
// 3, 4 gives 3; an empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double medianOf(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(millisecondsOf(work));
    return median(times);
}

double cpuMilliseconds(int who)
{
    struct rusage usage { };
    getrusage(who, &usage);
    // For example, 1 s and 500000 µs become 1500 ms.
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double pageFaults()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

double timeRg(const QString& rg, const QStringList& arguments, int runs)
{
    bool failed = false;
    const auto once = [&] {
        QProcess process;
        // Discards the matches, so that reading them through a pipe is not part of the time.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(rg, arguments);
        // rg exits with 1 when nothing matched.
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1)
            failed = true;
    };
    // Untimed, but a failure here still makes the result -1. With runs = 1 rg is started twice in
    // all, which freshOpens relies on when it halves the processor time.
    once();
    const double time = medianOf(runs, once);
    return failed ? -1 : time;
}

void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::pair<qint64, qint64> residentMemory()
{
    QFile status(u"/proc/self/status"_qs);
    qint64 now = 0;
    qint64 peak = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The line reads like "VmRSS:   2000 kB"; with its spaces collapsed, field 1 is 2000,
            // giving 2048000 bytes.
            const auto kilobytes = [&line] { return line.simplified().split(' ').value(1).toLongLong() * 1024; };
            if (line.startsWith("VmRSS:"))
                now = kilobytes();
            else if (line.startsWith("VmHWM:"))
                peak = kilobytes();
        }
    }
    return {now, peak};
}

void resetPeakMemory()
{
    QFile clear(u"/proc/self/clear_refs"_qs);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void row(const char* what, double ms, const QString& note)
{
    if (ms < 0)
        std::printf("  %-44s %12s  %s\n", what, "failed", qPrintable(note));
    else
        std::printf("  %-44s %9.2f ms  %s\n", what, ms, qPrintable(note));
}

QString loadAverages()
{
    QFile file(u"/proc/loadavg"_qs);
    if (!file.open(QIODevice::ReadOnly))
        return u"unknown"_qs;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2]) : u"unknown"_qs;
}

qint64 notesBytesOf(const QString& folder)
{
    qint64 bytes = 0;
    // Hidden files and folders are passed over, as QDir::Hidden is not among the filters.
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().endsWith(u".md"_qs, Qt::CaseInsensitive))
            bytes += it.fileInfo().size();
    }
    return bytes;
}

} // namespace VaultBench
