#pragma once

// What the benches of the real window share to tell how long the window could not answer:
// a watch of the main thread's longest wait, a wait until the window is idle, and a wait
// of a fixed time that keeps the event loop running.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

inline double threadCpuMs()
{
    timespec spec{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
    return double(spec.tv_sec) * 1e3 + double(spec.tv_nsec) / 1e6;
}

// The longest time the main thread did not answer while it ran: the longest gap between
// the ticks of a short timer, less the tick; and the most processor time the main
// thread spent between two ticks, which other programs on a busy machine do not stretch.
class WaitWatch : public QObject {
public:
    WaitWatch()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(tickMs);
        connect(&m_tick, &QTimer::timeout, this, [this] { note(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMs();
        m_longest = {};
        m_tick.start();
    }
    struct Wait {
        double wallMs = 0;
        double cpuMs = 0;
    };
    Wait stop()
    {
        note();
        m_tick.stop();
        return m_longest;
    }

private:
    static constexpr int tickMs = 2;
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        m_longest.wallMs = std::max(m_longest.wallMs, double(now - m_last) / 1e6 - tickMs);
        m_longest.cpuMs = std::max(m_longest.cpuMs, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_lastCpu = 0;
    Wait m_longest;
};

// Runs the event loop until no event other than the watch's ticks came for quietMs.
class Quiet : public QObject {
public:
    explicit Quiet(int quietMs = 500)
        : m_quietMs(quietMs)
    {
        qApp->installEventFilter(this);
    }
    ~Quiet() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // Ticks of timers (the watch's, the wake below, a caret's blink) keep nothing busy.
        if (event->type() != QEvent::Timer && receiver != this)
            m_last.start();
        return false;
    }
    void wait()
    {
        m_last.start();
        QTimer wake;
        wake.start(20);
        while (m_last.elapsed() < m_quietMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

private:
    int m_quietMs;
    QElapsedTimer m_last;
};

inline void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(10);
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
