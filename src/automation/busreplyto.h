#pragma once

#include <QtGlobal>
#include <memory>

#include "busanswer.h"

class BusCallLink;

// Where the answer to one D-Bus call goes: what the main thread holds of a call that a
// BusCallFront has handed it. It carries no part of the call's message (see
// BusCallFront), only the way back to the front that keeps it. Copies share the call;
// the first answer sent is the one the caller gets. Any thread.
class BusReplyTo {
public:
    BusReplyTo() = default;

    // Hands the answer to the front, which sends it from the bus connection's thread.
    // Nothing when the front has gone (it answered the call as it went).
    void send(const BusAnswer& answer) const;

private:
    friend class BusCallFront;
    BusReplyTo(std::shared_ptr<BusCallLink> link, quint64 call)
        : m_link(std::move(link))
        , m_call(call)
    {
    }
    std::shared_ptr<BusCallLink> m_link;
    quint64 m_call = 0;
};
