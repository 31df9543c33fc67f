#pragma once

#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

#include "foundation/poolwait.h"

// Work handed to the pool that the thread waiting for it does itself when no thread of
// the pool has taken it up yet: on a busy machine a pool thread may start only long
// after the work could have been done.
class SharedTask {
public:
    static std::shared_ptr<SharedTask> start(std::function<void()> work)
    {
        auto task = std::shared_ptr<SharedTask>(new SharedTask(std::move(work)));
        QThreadPool::globalInstance()->start([task] { task->runIfUnclaimed(); });
        return task;
    }

    // Runs the work here unless a pool thread took it up, in which case waits for it.
    void runOrWait()
    {
        if (runIfUnclaimed())
            return;
        waitingForPool([this] { m_done.acquire(); });
        m_done.release();
    }

private:
    explicit SharedTask(std::function<void()> work)
        : m_work(std::move(work))
    {
    }

    bool runIfUnclaimed()
    {
        if (m_claimed.exchange(true))
            return false;
        m_work();
        m_work = nullptr;
        m_done.release();
        return true;
    }

    std::function<void()> m_work;
    std::atomic<bool> m_claimed{false};
    QSemaphore m_done;
};
