#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "foundation/poolwait.h"

// Work on the threads of the global pool, for the search index.
namespace ParallelWork {

// Runs work(i) for i from 0 to count, in chunks on the threads of the global pool (this
// thread waits with its place there handed back).
template <class Work>
void inParallel(qsizetype count, qsizetype chunk, Work work)
{
    if (count <= chunk) {
        for (qsizetype i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::vector<qsizetype> starts;
    for (qsizetype start = 0; start < count; start += chunk)
        starts.push_back(start);
    waitingForPool([&] {
        QtConcurrent::blockingMap(starts, [&](qsizetype start) {
            const qsizetype end = qMin(count, start + chunk);
            for (qsizetype i = start; i < end; ++i)
                work(i);
        });
    });
}

// Runs work(i) for i from 0 on, in order of i: on this thread and, once this thread has
// been at it for helpAfter, on helpers from the global pool as well; each takes the next i
// until count is reached or a work(i) gives false (no more is wanted; those begun still
// end). Returns once every work(i) begun has ended.
//
// Unlike inParallel(), this asks for no thread when the work is short, and does not wait
// for helpers that have not started: on a busy machine a pool thread may start a
// millisecond or more after it is asked for, longer than a rare needle's whole query. A
// helper that starts late finds nothing left and leaves at once; it touches work only for
// an i it took, and no i is taken once this returns.
template <class Work>
void shareOut(qsizetype count, std::chrono::nanoseconds helpAfter, Work work)
{
    struct Shared {
        std::atomic<qsizetype> next = 0;
        std::atomic<qsizetype> running = 0; // taken and not ended, or about to be taken
        std::atomic<bool> closed = false; // no i is taken any more
        QMutex mutex;
        QWaitCondition idle;
    };
    const auto shared = std::make_shared<Shared>();
    const auto leave = [](Shared& state) {
        if (--state.running == 0) {
            const QMutexLocker lock(&state.mutex);
            state.idle.wakeAll();
        }
    };
    // The next i, or -1 once there is none; an i given is ended with leave(). Counted as
    // running before it looks whether it may take one, so that this thread, which closes
    // before it waits for the running ones, either sees it or is seen.
    const auto take = [count, leave](Shared& state) -> qsizetype {
        ++state.running;
        if (!state.closed) {
            if (const qsizetype i = state.next++; i < count)
                return i;
        }
        leave(state);
        return -1;
    };
    const auto each = [leave](Shared& state, Work* work, qsizetype i) {
        if (!(*work)(i))
            state.closed = true;
        leave(state);
    };
    QElapsedTimer timer;
    timer.start();
    bool helped = false;
    for (qsizetype i = take(*shared); i >= 0; i = take(*shared)) {
        each(*shared, &work, i);
        if (!helped && timer.nsecsElapsed() >= helpAfter.count()) {
            helped = true;
            QThreadPool* const pool = QThreadPool::globalInstance();
            const qsizetype helpers = qMin<qsizetype>(count - i - 2, qMax(0, pool->maxThreadCount() - 1));
            for (qsizetype h = 0; h < helpers; ++h) {
                pool->start([shared, take, each, w = &work] {
                    for (qsizetype j = take(*shared); j >= 0; j = take(*shared))
                        each(*shared, w, j);
                });
            }
        }
    }
    shared->closed = true;
    const QMutexLocker lock(&shared->mutex);
    while (shared->running > 0)
        shared->idle.wait(&shared->mutex);
}

} // namespace ParallelWork
