#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

// A single-shot timer that fires once its start() calls have rested for its interval:
// each start() moves the time it fires to an interval from now, as restarting a QTimer
// does. A QTimer restarted with every key takes its timer out of the event loop and
// puts it back each time; this one only notes the new time, and when its timer fires
// early for it, waits the rest. Main thread of its owner only.
class RestTimer : public QObject {
    Q_OBJECT
public:
    explicit RestTimer(int intervalMilliseconds, QObject* parent = nullptr);

    int interval() const { return m_interval; }
    void setInterval(int milliseconds) { m_interval = milliseconds; }

    // Fires `interval` from now (and not at the time set before).
    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }

signals:
    void timeout();

private:
    void timerFired();

    QTimer m_timer;
    QDeadlineTimer m_due;
    int m_interval = 0;
};
