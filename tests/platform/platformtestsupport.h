#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "platform/platformscheduler.h"
#include "platform/tessaramindtransport.h"

// A scheduler on a clock of the test's own. Tasks run when the test advances the clock,
// or, with autoRun, from the event loop at once while the clock jumps to their due time.
// Every delay asked for is recorded.
class ManualScheduler : public PlatformScheduler {
public:
    explicit ManualScheduler(bool autoRun = false)
        : m_autoRun(autoRun)
    {
    }

    int schedule(int delayMs, std::function<void()> task) override
    {
        const int handle = m_next++;
        delays.append(delayMs);
        m_tasks.append({handle, m_now + delayMs, std::move(task)});
        if (m_autoRun)
            QTimer::singleShot(0, &m_context, [this, handle] { runOne(handle); });
        return handle;
    }
    void cancel(int handle) override
    {
        m_tasks.removeIf([handle](const Task& t) { return t.handle == handle; });
    }
    qint64 nowMs() const override { return m_now; }

    // Moves the clock forward, running every task that falls due on the way, in order.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (;;) {
            auto due = std::min_element(m_tasks.begin(), m_tasks.end(),
                                        [](const Task& a, const Task& b) { return a.due < b.due; });
            if (due == m_tasks.end() || due->due > target)
                break;
            runOne(due->handle);
        }
        m_now = target;
    }
    int pending() const { return int(m_tasks.size()); }

    QList<int> delays;

private:
    struct Task {
        int handle;
        qint64 due;
        std::function<void()> run;
    };
    void runOne(int handle)
    {
        const auto it =
            std::find_if(m_tasks.begin(), m_tasks.end(), [handle](const Task& t) { return t.handle == handle; });
        if (it == m_tasks.end())
            return;
        const Task task = *it;
        m_tasks.erase(it);
        m_now = std::max(m_now, task.due);
        task.run();
    }

    bool m_autoRun;
    QObject m_context;
    QList<Task> m_tasks;
    qint64 m_now = 0;
    int m_next = 1;
};

// A transport that answers from a script, one outcome per send, and records each request.
class ScriptedTransport : public TessaramindTransport {
public:
    void send(const PlatformRequest& request, std::function<void(TransportOutcome)> done) override
    {
        requests.append(request);
        const TransportOutcome outcome =
            outcomes.isEmpty() ? TransportOutcome(PlatformResponse{404, {}, {}}) : outcomes.takeFirst();
        QTimer::singleShot(0, &m_context, [done = std::move(done), outcome] { done(outcome); });
    }

    QList<TransportOutcome> outcomes;
    QList<PlatformRequest> requests;

private:
    QObject m_context;
};

// Runs the event loop until the future finishes (at most 10 s); false on time-out.
template <class T>
bool waitFor(const QFuture<T>& future)
{
    QElapsedTimer timer;
    timer.start();
    while (!future.isFinished() && timer.elapsed() < 10000)
        QTest::qWait(2);
    return future.isFinished();
}

// Runs the event loop until the condition holds (at most 10 s).
inline bool waitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000)
        QTest::qWait(2);
    return condition();
}
