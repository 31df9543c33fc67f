#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>

// Shared by every window: lets only the first window handle a file that every window
// hears of. The same file is refused for 1.0 s after it was handled; records older
// than 5 s are forgotten. Main thread only.
class OpenFileDispatcher {
public:
    using Clock = std::function<qint64()>; // milliseconds

    static OpenFileDispatcher& shared();
    explicit OpenFileDispatcher(Clock clock = {});

    // True when the window that asks should handle the file (and records it).
    bool shouldHandle(const QString& path);

private:
    Clock m_clock;
    QHash<QString, qint64> m_handled;
};
