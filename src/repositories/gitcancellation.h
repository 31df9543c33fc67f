#pragma once

#include <atomic>
#include <memory>

// A cancel switch shared by the git runs one owner started (the repository browser, a
// window's pull or push). Cancelling ends every run that carries it: a running git is
// killed and the run fails; a run that has not started yet fails at once. Thread-safe.
class GitCancellation {
public:
    static std::shared_ptr<GitCancellation> make() { return std::make_shared<GitCancellation>(); }

    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancelled{false};
};

using GitCancelToken = std::shared_ptr<GitCancellation>;
