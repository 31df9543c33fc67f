#include "resttimer.h"

RestTimer::RestTimer(int intervalMilliseconds, QObject* parent)
    : QObject(parent)
    , m_interval(intervalMilliseconds)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RestTimer::timerFired);
}

void RestTimer::start()
{
    m_due = QDeadlineTimer(m_interval);
    if (!m_timer.isActive())
        m_timer.start(m_interval);
}

void RestTimer::stop()
{
    m_timer.stop();
}

void RestTimer::timerFired()
{
    // Started again since the timer was set: the rest of the new interval first.
    const qint64 left = m_due.remainingTime();
    if (left > 0) {
        m_timer.start(int(left));
        return;
    }
    emit timeout();
}
