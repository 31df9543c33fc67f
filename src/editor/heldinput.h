#pragma once

#include <QPointer>
#include <QSet>
#include <deque>
#include <functional>
#include <memory>

#include "documents/pendinginput.h"

class EditorTextView;
class QEvent;

// The editor's side of a note's PendingInput: what was given for a note's text while
// that text could not take it yet (it was still coming into its view, or a file being
// read was to take the place of the text shown): key presses, input-method events and
// commands (paste, cut, undo, a drop, a save, a script's edit, ...), oldest first. It
// belongs to the note, not to the view that showed the note: the note's document names
// it (MarkdownDocument::pendingInput(), made by of()), so that it survives a tab switch
// or another note shown in the view meanwhile, and it is handed, in order, to the view
// that shows the note once the note's text is all in there. A view that shows no note
// keeps one of its own. Main thread only.
//
// It is one queue per note, whichever views show the note: everything given to any of
// them while the queue holds something waits behind it, and one drain (see
// heldinputdrain.cpp) lands it in order, each item in the view it was given to, at that
// view's caret, once that view has the text; when that view shows another note by then,
// or is gone, in the view that drains.
//
// appended() tells that something waits, drained() that nothing does any more (all of
// it landed, or was let go); isDraining() that a drain hands it on.
class HeldInput : public PendingInput {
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
        // The view it was given to; none for what came from elsewhere (it lands in the
        // view that drains).
        QPointer<EditorTextView> view;
        // An edit made elsewhere (appendEdit): a drain whose turn has spent its time
        // (PendingInput::turnSpent) leaves it for the next turn.
        bool elsewhere = false;
    };

    State state() const override;
    void setReading(const EditorTextView* view, bool reading);
    void setComingIn(const EditorTextView* view, bool comingIn);

    // The held input of `owner` (a note's document names it; any other owner keeps it
    // as a child), made on first use; it goes with its owner.
    static HeldInput& of(QObject& owner);
    // That of `owner` when one was made, else null.
    static HeldInput* find(const QObject& owner);
    // Whether `owner` holds input.
    static bool holds(const QObject* owner);

    bool isEmpty() const override { return m_items.empty(); }
    qsizetype size() const { return qsizetype(m_items.size()); }
    void append(Item item);
    void appendEdit(Edit edit) override;
    // Lets go of everything held: the note's text was replaced by its file's, as the user
    // chose, and what was typed for the text before goes with it.
    void clear();
    // The oldest item; the queue must not be empty.
    Item takeFirst();
    const Item& first() const { return m_items.front(); }
    // A drain is handing the items on, or a long paste goes into a view of the note over
    // several turns (see EditorTextView::pasteUnderWay): what comes meanwhile waits
    // behind it.
    bool isDraining() const override { return m_draining || !m_pasting.isEmpty(); }
    // A view starts or ends a long paste; one that ends with no drain under way tells
    // drainEnded() (and drained() with nothing left).
    void setPasting(const EditorTextView* view, bool pasting);
    // Starts or ends a drain; one that ends with nothing left tells drained().
    void setDraining(bool draining);
    // Hands everything held to `other`, behind what it holds already: a note that takes
    // the place of this one in its tab takes what was typed for it.
    void moveTo(HeldInput& other);
    // The same with the items given while a text was awaited only.
    void moveAwaitedTo(HeldInput& other);

signals:
    // A drain has handed on what it could (the queue is empty unless a text it waits for
    // is still to come).
    void drainEnded();

private:
    explicit HeldInput(QObject* owner);
    void tellIfDrained();

    std::deque<Item> m_items;
    bool m_draining = false;
    QSet<const EditorTextView*> m_reading;
    QSet<const EditorTextView*> m_comingIn;
    QSet<const EditorTextView*> m_pasting;
};
