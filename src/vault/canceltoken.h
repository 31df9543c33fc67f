#pragma once

#include <QMutex>
#include <memory>

// Stops a folder scan early. The caller that may cancel and the running scan share one
// token (hold it in a std::shared_ptr); every access to the flag takes the token's
// lock, so any thread may cancel while the scan reads the flag on its own thread. Once
// set, the flag is never cleared: a new scan always gets a new token, and the token's
// identity tells which scan is the current one.
class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // A new, clear token.
    static std::shared_ptr<CancelToken> create();

    // Sets the flag. Any thread, any number of times.
    void cancel();
    bool isCancelled() const;

private:
    mutable QMutex lock;
    bool _cancelled = false;
};
