/*
 * Keeps the time at which each path was last granted, so that of several requests close together
 * only the first gets true.
 */
#include "openfiledispatcher.h"

OpenFileDispatcher& OpenFileDispatcher::shared()
{
    static OpenFileDispatcher dispatcher;
    return dispatcher;
}

OpenFileDispatcher::OpenFileDispatcher(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
}

bool OpenFileDispatcher::shouldHandle(const QString& path)
{
    const qint64 now = m_clock();
    m_handled.removeIf([now](const auto& entry) { return now - entry.value() > 5000; });
    const auto found = m_handled.constFind(path);
    // A refusal leaves the recorded time alone: granted at 0, refused at 900, granted again at
    // 1000.
    if (found != m_handled.constEnd() && now - *found < 1000)
        return false;
    m_handled.insert(path, now);
    return true;
}
