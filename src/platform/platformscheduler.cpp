/*
 * Runs delayed tasks on single-shot timers, kept in m_timers under rising handles until they fire
 * or are cancelled.
 */
#include "platformscheduler.h"

#include <QDeadlineTimer>
#include <QTimer>

TimerScheduler::TimerScheduler(QObject* parent)
    : QObject(parent)
{
}

int TimerScheduler::schedule(int delayMs, std::function<void()> task)
{
    const int handle = m_nextHandle++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, handle, timer, task = std::move(task)] {
        // Forgotten before the task runs, so a task that cancels its own handle finds nothing.
        m_timers.remove(handle);
        timer->deleteLater();
        task();
    });
    m_timers.insert(handle, timer);
    // A negative delay counts as 0, and even then the task waits for the event loop.
    timer->start(std::max(0, delayMs));
    return handle;
}

void TimerScheduler::cancel(int handle)
{
    if (QTimer* timer = m_timers.take(handle)) {
        timer->stop();
        timer->deleteLater();
    }
}

qint64 TimerScheduler::nowMs() const
{
    return QDeadlineTimer::current().deadline();
}
