#include "heldinput.h"

#include <QEvent>

HeldInput::HeldInput(QObject* owner)
    : QObject(owner)
{
}

HeldInput& HeldInput::of(QObject& owner)
{
    if (HeldInput* found = find(owner))
        return *found;
    return *new HeldInput(&owner);
}

HeldInput* HeldInput::find(const QObject& owner)
{
    return owner.findChild<HeldInput*>(QString(), Qt::FindDirectChildrenOnly);
}

bool HeldInput::holds(const QObject* owner)
{
    const HeldInput* held = owner ? find(*owner) : nullptr;
    return held && !held->isEmpty();
}

void HeldInput::append(Item item)
{
    m_items.push_back(std::move(item));
    emit appended();
}

HeldInput::Item HeldInput::takeFirst()
{
    Item first = std::move(m_items.front());
    m_items.pop_front();
    return first;
}

void HeldInput::moveTo(HeldInput& other)
{
    if (&other == this || m_items.empty())
        return;
    while (!m_items.empty()) {
        other.m_items.push_back(std::move(m_items.front()));
        m_items.pop_front();
    }
    emit other.appended();
}

void HeldInput::moveAwaitedTo(HeldInput& other)
{
    if (&other == this)
        return;
    bool moved = false;
    std::deque<Item> kept;
    for (Item& item : m_items) {
        if (item.awaited) {
            other.m_items.push_back(std::move(item));
            moved = true;
        } else {
            kept.push_back(std::move(item));
        }
    }
    m_items = std::move(kept);
    if (moved)
        emit other.appended();
}

HeldInput::State HeldInput::state() const
{
    if (!m_reading.isEmpty())
        return State::reading;
    if (!m_comingIn.isEmpty())
        return State::comingIn;
    return State::ready;
}

void HeldInput::setReading(const EditorTextView* view, bool reading)
{
    if (reading)
        m_reading.insert(view);
    else
        m_reading.remove(view);
}

void HeldInput::setComingIn(const EditorTextView* view, bool comingIn)
{
    if (comingIn)
        m_comingIn.insert(view);
    else
        m_comingIn.remove(view);
}
