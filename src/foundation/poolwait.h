#pragma once

#include <QScopeGuard>
#include <QThreadPool>

// Runs wait, which blocks on work queued on the global pool, with this thread's place
// in the pool handed back meanwhile, so that the work waited for can run even when every
// thread of the pool is waiting like this one (several windows indexing at once, or a
// machine with one core, whose pool has a single thread). From a thread outside the
// pool it lets the pool run one thread more while it waits.
template <class Wait>
inline auto waitingForPool(Wait wait)
{
    QThreadPool* const pool = QThreadPool::globalInstance();
    pool->releaseThread();
    const auto reserveAgain = qScopeGuard([pool] { pool->reserveThread(); });
    return wait();
}
