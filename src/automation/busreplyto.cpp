/*
 * Queues an answer for the front; a default-constructed handle drops it.
 */
#include "busreplyto.h"

#include "buscallfront.h"
#include "buscalllink.h"

void BusReplyTo::send(const BusAnswer& answer) const
{
    if (!m_link)
        return;
    // Copied so that the queued work does not depend on this handle's lifetime.
    const quint64 call = m_call;
    m_link->toFront([call, answer](BusCallFront& front) { front.answer(call, answer); });
}
