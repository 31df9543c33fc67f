/*
 * Posts work to the front with the mutex held, so frontGone() cannot come between check and post.
 */
#include "buscalllink.h"

#include "buscallfront.h"

bool BusCallLink::toFront(std::function<void(BusCallFront&)> work)
{
    const QMutexLocker locker(&m_mutex);
    if (!m_front)
        return false;
    BusCallFront* front = m_front;
    QMetaObject::invokeMethod(
        front, [front, work = std::move(work)] { work(*front); }, Qt::QueuedConnection);
    return true;
}
