#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>

#include "textrange.h"

class MarkdownDocument;

// The queue of input that waits for a note's text: what was typed, pasted, undone or
// sent by a script while the note's file was still being read or its text was still
// coming into an editor, oldest first, until the editor that shows the note lands it
// in order. The note names its queue (MarkdownDocument::pendingInput()), so that what
// edits a note from elsewhere can tell whether the note takes an edit now or its edit
// must wait behind what was given before it. The editor fills and drains the queue;
// this is what the layers below the editor see of it. Main thread only.
class PendingInput : public QObject {
    Q_OBJECT
public:
    // Where the note's text stands: its file is being read (an editor waits for it), it
    // is coming into an editor in pieces, or it is ready to take input.
    enum class State { ready, reading, comingIn };
    virtual State state() const = 0;
    // Nothing waits.
    virtual bool isEmpty() const = 0;
    // What waited is being landed: what comes meanwhile waits behind it.
    virtual bool isDraining() const = 0;
    // Whether an edit given to the note now must wait in the queue: the text is not
    // ready, or input given before still waits.
    bool holdsBack() const { return state() != State::ready || !isEmpty() || isDraining(); }

    // An edit made elsewhere (a script's) that runs in its turn, on the note that then
    // holds what waited (the file's note that took the place of the untitled one shown
    // while it was read), with the selection of the editor it lands in, in units of that
    // note's content.
    using Edit = std::function<void(MarkdownDocument& note, TextRange selection)>;
    virtual void appendEdit(Edit edit) = 0;

    // The time one turn of the event loop gives the note's edits: a burst of edits made
    // elsewhere (a script's calls, read from the bus in one go) is made at once until the
    // turn has spent it, and the rest waits in the queue; the queue lands what waits a
    // turn's worth at a time (at least one item a turn), so that the window answers
    // between turns. The turn's clock starts with its first edit (startTurnClock) and
    // stops once the event loop comes round to its timers; then turnEnded() tells that
    // what waits may go on.
    static int turnBudgetMs();
    // Another budget: 0 lands one item a turn (tests), a negative one the default.
    static void setTurnBudgetMs(int milliseconds);
    void startTurnClock();
    bool turnSpent() const;

signals:
    // Something was added to the queue.
    void appended();
    // The queue became empty: all that waited landed, or was let go.
    void drained();
    // The turn whose time was spent (turnSpent()) is over, and the queue holds something.
    void turnEnded();

protected:
    explicit PendingInput(QObject* parent = nullptr);

private:
    void endTurn();

    QElapsedTimer m_turnClock;
    bool m_turnEnding = false;
};
