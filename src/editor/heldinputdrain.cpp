// EditorTextView: input held for a note's text while the text cannot take it, and the
// drain that lands it.
//
// While the note's file is read for the view (setAwaitingText), while its text comes in
// pieces, or while input given before still waits, keys, input-method events, commands
// and edits made elsewhere wait in the note's queue (HeldInput). Once the text is all
// in, handleHeldInput lands them in order, each as it would have been handled had the
// text been there at once.

#include "editortextview.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <utility>

#include "heldinput.h"

void EditorTextView::setInputOwner(QObject* owner)
{
    QObject* const resolved = owner ? owner : this;
    if (m_held && m_held->parent() == resolved)
        return;
    if (m_heldInputConnection)
        disconnect(m_heldInputConnection);
    if (m_heldTurnConnection)
        disconnect(m_heldTurnConnection);
    const QPointer<HeldInput> before = m_held;
    if (before) {
        before->setReading(this, false);
        before->setComingIn(this, false);
        before->setPasting(this, false);
    }
    m_inputOwner = owner;
    m_held = &HeldInput::of(*resolved);
    noteTextState();
    // The text given while the view waits for one takes what was typed for it.
    if (m_awaitingText && before)
        before->moveAwaitedTo(*m_held);
    // Input handed over from another note (whose place this one took), or given to
    // another view of the note, lands once the text may take it.
    m_heldInputConnection = connect(m_held, &HeldInput::appended, this, [this] {
        emit inputHeld();
        if (m_held && !m_held->isDraining())
            QMetaObject::invokeMethod(this, &EditorTextView::landHeldInput, Qt::QueuedConnection);
    });
    // A drain that spent its turn goes on in the next.
    m_heldTurnConnection = connect(m_held, &PendingInput::turnEnded, this, &EditorTextView::landHeldInput);
}

void EditorTextView::noteTextState()
{
    if (!m_held)
        return;
    m_held->setReading(this, m_awaitingText);
    m_held->setComingIn(this, m_pieceLoad.has_value());
    m_held->setPasting(this, m_longPaste != nullptr);
}

QObject* EditorTextView::inputOwner() const
{
    return m_inputOwner;
}

HeldInput& EditorTextView::heldInput() const
{
    if (m_held)
        return *m_held;
    // The owner is gone (and what it held with it): the view holds its own from now on.
    auto* self = const_cast<EditorTextView*>(this);
    self->setInputOwner(nullptr);
    return *m_held;
}

bool EditorTextView::holdsWaitingInput() const
{
    return !heldInput().isEmpty();
}

void EditorTextView::setAwaitingText(bool awaiting)
{
    if (awaiting == m_awaitingText)
        return;
    m_awaitingText = awaiting;
    noteTextState();
    // The wait ended without a text taking the place of the one shown: what waited is
    // for the text shown. (One that took its place took what waited with it.)
    if (!awaiting)
        landHeldInput();
}

void EditorTextView::noteTextLeft()
{
    if (!m_pieceLoad || m_awaitingText || heldInput().isEmpty())
        return;
    heldInput().append(
        HeldInput::Item{nullptr, [](EditorTextView& view) { view.startHistoryAfresh(); }, false, this});
}

void EditorTextView::startHistoryAfresh()
{
    m_keyStep.reset();
    m_appliedStep.reset();
    document()->clearUndoRedoStacks();
    QTextCursor start(document());
    setTextCursor(start);
}

void EditorTextView::stopAwaitingText()
{
    m_awaitingText = false;
    noteTextState();
}

void EditorTextView::landHeldInput()
{
    if (m_pieceLoad || m_awaitingText || editsUnderWay() || heldInput().isDraining() || heldInput().isEmpty())
        return;
    handleHeldInput();
}

void EditorTextView::holdInput(const QEvent& event)
{
    heldInput().append(HeldInput::Item{std::unique_ptr<QEvent>(event.clone()), {}, m_awaitingText, this});
}

bool EditorTextView::waitsForTurn(const std::function<void(EditorTextView&)>& command)
{
    if (!holdsInput() || m_inHeldTurn)
        return false;
    heldInput().append(HeldInput::Item{nullptr, command, m_awaitingText, this});
    return true;
}

void EditorTextView::runInTurn(std::function<void()> command)
{
    if (!command)
        return;
    runInTurn([command = std::move(command)](EditorTextView&) { command(); });
}

void EditorTextView::runInTurn(std::function<void(EditorTextView&)> command)
{
    if (!command || waitsForTurn(command))
        return;
    command(*this);
}

// The Edit menu's and the context menu's commands: while typed input waits, in their
// turn (the keys Ctrl+X, Ctrl+C, Ctrl+V and Ctrl+A wait with the keys themselves).
void EditorTextView::cut()
{
    if (!waitsForTurn([](EditorTextView& view) { view.cut(); }))
        QPlainTextEdit::cut();
}

void EditorTextView::copy()
{
    if (!waitsForTurn([](EditorTextView& view) { view.copy(); }))
        QPlainTextEdit::copy();
}

void EditorTextView::paste()
{
    if (!waitsForTurn([](EditorTextView& view) { view.paste(); }))
        QPlainTextEdit::paste();
}

void EditorTextView::selectAll()
{
    if (!waitsForTurn([](EditorTextView& view) { view.selectAll(); }))
        QPlainTextEdit::selectAll();
}

bool EditorTextView::takesHeldInput() const
{
    return !m_pieceLoad && !m_awaitingText && !editsUnderWay() && !m_longPaste;
}

void EditorTextView::handleHeldInput()
{
    // One drain per note: input that comes while it runs (from a nested event loop, or
    // to another view of the note) is held behind the rest and handled here in its turn.
    const QPointer<HeldInput> held(&heldInput());
    if (held->isDraining())
        return;
    // A turn that has spent its time on the note's edits leaves those made elsewhere (a
    // burst of a script's) to the next (PendingInput::turnEnded), and what waits behind
    // them; each turn lands at least one. Keys and commands land as they come.
    const auto leftForNextTurn = [&held](int landed) {
        return landed > 0 && held->turnSpent() && held->first().elsewhere;
    };
    if (!held->isEmpty() && leftForNextTurn(1))
        return;
    held->startTurnClock();
    held->setDraining(true);
    int landed = 0;
    const QPointer<EditorTextView> self(this);
    // Each item lands in the view it was given to, at that view's caret, once that view
    // has the text; in this view when that one shows another note by now or is gone. A
    // held key or command that brings another text (a new note shown here, one coming in
    // again) leaves the rest where it is, for when that owner's text is in.
    while (self && held && !held->isEmpty()) {
        EditorTextView* given = held->first().view.data();
        EditorTextView* target = given && given->m_held == held && given->isVisible() ? given : this;
        if (target->m_held != held || !target->takesHeldInput() || leftForNextTurn(landed))
            break;
        ++landed;
        const QPointer<EditorTextView> landing(target);
        const HeldInput::Item item = held->takeFirst();
        const bool inTurn = std::exchange(target->m_inHeldTurn, true);
        if (item.command)
            item.command(*target);
        else if (item.event->type() == QEvent::InputMethod)
            target->takeInputMethodEvent(static_cast<QInputMethodEvent*>(item.event.get()));
        else
            target->handleKeyPress(static_cast<QKeyEvent*>(item.event.get()));
        if (landing)
            landing->m_inHeldTurn = inTurn;
    }
    if (held)
        held->setDraining(false);
    // What another view of the note waits for lands there once its text is in.
}
