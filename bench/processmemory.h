#pragma once
// The process's own memory figures, as the kernel gives them in /proc/self/status, for
// the benchmarks that report what a step added to the peak.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace ProcessMemory {

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"), -1 when unknown.
inline qint64 statusKb(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The peak from here on: the kernel sets VmHWM back to what is held now, which is
// answered in kilobytes.
inline qint64 restartPeak()
{
    if (QFile clear(QStringLiteral("/proc/self/clear_refs")); clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKb("VmRSS");
}

} // namespace ProcessMemory
