#pragma once

// What vault_bench measures with: wall and processor times, rg's times, memory and page
// faults of this process, the printed rows, and the watch on the search's text index.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "vault/searchindex.h"

namespace VaultBench {

double median(std::vector<double> values);
double millisecondsOf(const std::function<void()>& work);
double medianOf(int runs, const std::function<void()>& work);

// The processor time (user and system) that this process, or its ended children, used
// so far, in milliseconds (who: RUSAGE_SELF or RUSAGE_CHILDREN).
double cpuMilliseconds(int who);

// The page faults (minor and major) of this process so far.
double pageFaults();

// Median wall time of rg with these arguments, after one run that warms the cache;
// negative when rg fails.
double timeRg(const QString& rg, const QStringList& arguments, int runs);

void waitUntil(const std::function<bool()>& done);

// The resident memory of the process now and at its peak, in bytes.
std::pair<qint64, qint64> residentMemory();

// Resets the peak of the resident memory to what the process holds now.
void resetPeakMemory();

// One printed row: what, its time in milliseconds ("failed" when negative) and a note.
void row(const char* what, double ms, const QString& note = {});

// The system's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
QString loadAverages();

// The bytes of the notes (*.md in any letter case) below folder.
qint64 notesBytesOf(const QString& folder);

// When the search's text index became ready, watched on a thread of its own that looks
// every 0.2 ms once armed (the index is built on threads of the search index; waiting for
// the build to end would count what it does after the index is in place). Each look takes
// the search index's lock, which the open's readers take too: a watch armed from the
// start woke 5,000 times a second and held them back, so it is armed when the notes are
// published, before which no text index is built.
class TextIndexWatch {
public:
    // Watches from arm(); the times are from timer's start.
    explicit TextIndexWatch(const QElapsedTimer& timer)
        : m_thread([this, &timer] {
            {
                std::unique_lock lock(m_armMutex);
                m_armCondition.wait(lock, [this] { return m_armed || m_stop.load(); });
            }
            while (!m_stop.load()) {
                if (SearchIndex::shared().hasTextIndex()) {
                    m_ready.store(timer.nsecsElapsed());
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        })
    {
    }
    ~TextIndexWatch()
    {
        m_stop.store(true);
        arm();
        m_thread.join();
    }
    void arm()
    {
        {
            const std::lock_guard lock(m_armMutex);
            m_armed = true;
        }
        m_armCondition.notify_one();
    }
    // Waits for the index; milliseconds from the timer's start, negative without one.
    double waitForReady()
    {
        arm();
        SearchIndex::shared().waitForTextIndex();
        if (SearchIndex::shared().hasTextIndex()) {
            while (m_ready.load() < 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        m_stop.store(true);
        return double(m_ready.load()) / 1e6;
    }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_ready = -1;
    std::mutex m_armMutex;
    std::condition_variable m_armCondition;
    bool m_armed = false;
    std::thread m_thread;
};

} // namespace VaultBench
