/*
 * Sets and reads one flag under a mutex.
 */
#include "canceltoken.h"

#include <QMutexLocker>

std::shared_ptr<CancelToken> CancelToken::create()
{
    return std::make_shared<CancelToken>();
}

void CancelToken::cancel()
{
    const QMutexLocker locker(&lock);
    _cancelled = true;
}

bool CancelToken::isCancelled() const
{
    const QMutexLocker locker(&lock);
    // Copied before the locker unlocks, so false may be outdated on return.
    return _cancelled;
}
