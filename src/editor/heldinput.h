#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <memory>

class EditorTextView;
class QEvent;

// What was given for a note's text while that text could not take it yet (it was still
// coming into its view, or a file being read was to take the place of the text shown):
// key presses, input-method events and commands (paste, cut, undo, a drop, a save, ...),
// oldest first. It belongs to the note, not to the view that showed the note: it is a
// child of the note's document (of()), so that it survives a tab switch or another note
// shown in the view meanwhile, and it is handed, in order, to the view that shows the
// note once the note's text is all in there. Main thread only.
class HeldInput : public QObject {
    Q_OBJECT
public:
    struct Item {
        // A key press or an input-method event, as it came; none for a command.
        std::unique_ptr<QEvent> event;
        // Runs in its turn on the view that then shows the note.
        std::function<void(EditorTextView&)> command;
        // Given while the view waited for a text to take the place of the one shown
        // (EditorTextView::setAwaitingText): it goes to that text.
        bool awaited = false;
    };

    // The held input of `owner`, made on first use; it goes with its owner.
    static HeldInput& of(QObject& owner);
    // That of `owner` when one was made, else null.
    static HeldInput* find(const QObject& owner);
    // Whether `owner` holds input.
    static bool holds(const QObject* owner);

    bool isEmpty() const { return m_items.empty(); }
    qsizetype size() const { return qsizetype(m_items.size()); }
    void append(Item item);
    // The oldest item; the queue must not be empty.
    Item takeFirst();
    // Hands everything held to `other`, behind what it holds already: a note that takes
    // the place of this one in its tab takes what was typed for it.
    void moveTo(HeldInput& other);
    // The same with the items given while a text was awaited only.
    void moveAwaitedTo(HeldInput& other);

signals:
    // Something was added (by a view, or handed over from another note).
    void appended();

private:
    explicit HeldInput(QObject* owner);

    std::deque<Item> m_items;
};
