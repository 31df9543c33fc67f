#pragma once

#include <QHash>
#include <QObject>
#include <functional>

class QTimer;

// Waits and the clock of the platform client: the retry waits and the quota refresh go
// through it, so tests can run them on a clock of their own instead of sleeping.
class PlatformScheduler {
public:
    virtual ~PlatformScheduler() = default;
    // Runs task on the main thread after delayMs; returns a handle for cancel().
    virtual int schedule(int delayMs, std::function<void()> task) = 0;
    // Drops a task that has not run yet; unknown handles are ignored.
    virtual void cancel(int handle) = 0;
    // A monotonic clock in milliseconds.
    virtual qint64 nowMs() const = 0;
};

// The scheduler of the running program: single-shot timers and a monotonic clock.
class TimerScheduler : public QObject, public PlatformScheduler {
    Q_OBJECT
public:
    explicit TimerScheduler(QObject* parent = nullptr);
    int schedule(int delayMs, std::function<void()> task) override;
    void cancel(int handle) override;
    qint64 nowMs() const override;

private:
    QHash<int, QTimer*> m_timers;
    int m_nextHandle = 1;
};
