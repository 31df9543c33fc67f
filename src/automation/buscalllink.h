#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <functional>

class BusCallFront;

// What a service on the main thread and its bus-side front (BusCallFront) share: each
// side posts work to the other through it, and a side that goes says so first, so that
// nothing is posted to an object that is gone. Posted work that has not run when its
// object goes is dropped with it (Qt removes an object's posted events as it is
// destroyed). Any thread.
class BusCallLink {
public:
    BusCallLink(QObject* mainSide, BusCallFront* front)
        : m_mainSide(mainSide)
        , m_front(front)
    {
    }

    // Runs work on the main side's thread; false when that side has gone.
    bool toMain(std::function<void()> work)
    {
        const QMutexLocker locker(&m_mutex);
        if (!m_mainSide)
            return false;
        QMetaObject::invokeMethod(m_mainSide, std::move(work), Qt::QueuedConnection);
        return true;
    }
    // Runs work on the front's thread (the bus connection's); false when it has gone.
    bool toFront(std::function<void(BusCallFront&)> work);

    void mainSideGone()
    {
        const QMutexLocker locker(&m_mutex);
        m_mainSide = nullptr;
    }
    void frontGone()
    {
        const QMutexLocker locker(&m_mutex);
        m_front = nullptr;
    }

private:
    QMutex m_mutex;
    QObject* m_mainSide;
    BusCallFront* m_front;
};
