#pragma once

#include <atomic>

// How far an export on a worker thread has come, and the user's wish to stop it. The
// worker sets the fraction and asks isCancelled(); the window reads the fraction and
// cancels. Any thread may call any of it.
class ExportProgress {
public:
    // 0 to 1.
    double fraction() const { return m_permille.load(std::memory_order_relaxed) / 1000.0; }
    void setFraction(double fraction);

    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }

private:
    std::atomic<int> m_permille{0};
    std::atomic<bool> m_cancelled{false};
};
