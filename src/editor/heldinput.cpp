/*
 * Finds or makes the queue of an owner, passes items through it and works out when to signal.
 * Items enter at the back, through append(), appendEdit() or a move from another queue, and
 * takeFirst() takes them from the front, so their order holds. Signals go out after the queue or
 * the draining state has changed, so a slot that runs at once sees the new state. The sets of
 * views serve as keys for state() and isDraining(); the pointers in them are not followed here.
 */
#include "heldinput.h"

#include <QEvent>

#include "documents/markdowndocument.h"
#include "editortextview.h"

HeldInput::HeldInput(QObject* owner)
    : PendingInput(owner)
{
}

HeldInput& HeldInput::of(QObject& owner)
{
    if (HeldInput* found = find(owner))
        return *found;
    if (auto* note = qobject_cast<MarkdownDocument*>(&owner)) {
        // Made without a parent: the document names it, and find() looks there, so the next call
        // returns this same queue.
        auto* made = new HeldInput(nullptr);
        note->setPendingInput(made);
        return *made;
    }
    return *new HeldInput(&owner);
}

HeldInput* HeldInput::find(const QObject& owner)
{
    if (const auto* note = qobject_cast<const MarkdownDocument*>(&owner))
        return qobject_cast<HeldInput*>(note->pendingInput());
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

// No single view can be asked whether it awaits a text, so one reading view of the note is enough
// to mark the edit as awaited, and moveAwaitedTo() then takes it along.
void HeldInput::appendEdit(Edit edit)
{
    // It lands as on a note whose text is in: on the note the view then shows, at that
    // view's selection at that moment.
    append(Item{nullptr,
                [edit = std::move(edit)](EditorTextView& view) {
                    if (auto* note = qobject_cast<MarkdownDocument*>(view.inputOwner()))
                        edit(*note, view.selectedRange());
                },
                !m_reading.isEmpty(), nullptr, true});
}

void HeldInput::clear()
{
    // Noted before the clearing, so that a queue already empty does not tell drained() again.
    const bool held = !m_items.empty();
    m_items.clear();
    if (held)
        tellIfDrained();
}

HeldInput::Item HeldInput::takeFirst()
{
    Item first = std::move(m_items.front());
    m_items.pop_front();
    return first;
}

void HeldInput::setDraining(bool draining)
{
    m_draining = draining;
    // Asks isDraining(), not the flag: while a view still has a long paste going, the signals are
    // left to setPasting().
    if (isDraining())
        return;
    emit drainEnded();
    tellIfDrained();
}

void HeldInput::setPasting(const EditorTextView* view, bool pasting)
{
    if (pasting) {
        m_pasting.insert(view);
        return;
    }
    // remove() is false for a view that was not pasting, so a view may report false repeatedly
    // without setting off signals.
    if (!m_pasting.remove(view) || isDraining())
        return;
    emit drainEnded();
    tellIfDrained();
}

void HeldInput::tellIfDrained()
{
    if (m_items.empty() && !isDraining())
        emit drained();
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
    tellIfDrained();
}

void HeldInput::moveAwaitedTo(HeldInput& other)
{
    if (&other == this)
        return;
    bool moved = false;
    // Both parts keep their order: of A, B and C with only B awaited, B goes behind the other
    // queue's items and A, C stay.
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
    if (moved) {
        emit other.appended();
        tellIfDrained();
    }
}

HeldInput::State HeldInput::state() const
{
    // One reading view outranks any number whose text is coming in.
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
