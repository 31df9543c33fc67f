// The checks a walk makes after each step: what the screen shows, the history of undo
// and redo against the model's, and the runs of typing and deleting one step joins
// (see walkdriver.h for the walk and tst_editingwalks.cpp for the walks).

#pragma once

#include "walkdriver.h"

namespace {

// What an input method composes is drawn at the caret only, and nothing once it
// ended or committed.
bool Walk::checkComposed()
{
    const QTextBlock caretBlock = view()->textCursor().block();
    for (QTextBlock block = view()->document()->begin(); block.isValid(); block = block.next()) {
        const QString drawn = block.layout() ? block.layout()->preeditAreaText() : QString();
        const QString wanted = block == caretBlock ? m_model.composing : QString();
        if (drawn != wanted) {
            fail(u"row %1 draws \"%2\" composed, where the input method composes \"%3\"%4"_s
                     .arg(block.blockNumber())
                     .arg(shown(drawn), shown(m_model.composing),
                          block == caretBlock ? QString() : u" at the caret, in another row"_s));
            return false;
        }
    }
    return true;
}

// A text taken into the view afresh (a note shown again, a reload) may start the
// undo history afresh: then the walk's history starts from it too.
void Walk::restartHistoryIfGone()
{
    if (view()->document()->isUndoAvailable() || view()->document()->isRedoAvailable())
        return;
    m_history = {m_model.text};
    m_at = 0;
}

// A rewrite of the open note's links is no step of the history: the user's steps
// stay, done and undone, each with the new links (run() rewrote the walk's history),
// and the history never starts afresh for it.
bool Walk::checkRewrite(bool undoBefore, bool redoBefore)
{
    if (!checkForward(0, false, true))
        return false;
    if (m_host->saved() != m_history.at(m_at).toUtf8()) {
        fail(u"the rewrite left a text the history does not hold with the new links"_s, m_host->saved());
        return false;
    }
    if (view()->document()->isUndoAvailable() != undoBefore || view()->document()->isRedoAvailable() != redoBefore) {
        fail(u"the rewrite changed what can be undone (%1, was %2) or redone (%3, was %4)"_s
                 .arg(view()->document()->isUndoAvailable())
                 .arg(undoBefore)
                 .arg(view()->document()->isRedoAvailable())
                 .arg(redoBefore),
             m_host->saved());
        return false;
    }
    return true;
}

bool Walk::checkScreen()
{
    const Screen rows = screen();
    if (!rows.problem.isEmpty()) {
        fail(u"the screen differs from the file: "_s + rows.problem);
        return false;
    }
    return true;
}

// After a step forwards: the bytes are the model's, and that point of the history
// holds this text.
// With QUILLMERE_WALK_TRACE set, each step as it is checked.
void Walk::trace() const
{
    static const bool tracing = qEnvironmentVariableIsSet("QUILLMERE_WALK_TRACE");
    if (!tracing)
        return;
    const TextRange shown = view()->selectedRange();
    qDebug().noquote()
        << u"%1. %2 | selection %3..%4, shown %5..%6 | %7 units | undo steps %8 | history %9 of %10 | break %11"_s
               .arg(m_steps.size())
               .arg(m_steps.last())
               .arg(m_model.anchor)
               .arg(m_model.caret)
               .arg(shown.location)
               .arg(shown.location + shown.length)
               .arg(m_model.text.size())
               .arg(undoSteps())
               .arg(m_at)
               .arg(m_history.size() - 1)
               .arg(::shown(m_model.lineBreak));
}

// The run a step goes on: typing (Op::type), Backspace or Delete; none (Op::caretIn)
// for the rest.
Op Walk::runOf(Op op)
{
    switch (op) {
    case Op::keyText:
    case Op::commit: return Op::type;
    case Op::backspace:
    case Op::del: return op;
    default: return Op::caretIn;
    }
}

// Whether a step that is no step of a run leaves the run before it going on: it
// changes nothing of the text and does not move the caret (`caretBefore`, the
// editor's, -1 with a selection; a caret set where it stood is no move).
bool Walk::keepsRun(Op op, int caretBefore) const
{
    const QTextCursor caret = view()->textCursor();
    const bool stayed = caretBefore >= 0 && !caret.hasSelection() && caret.position() == caretBefore;
    switch (op) {
    case Op::save:
    case Op::clip:
    case Op::copy:
    case Op::caretIn: return true;
    case Op::compose:
    case Op::select:
    case Op::place: return stayed;
    default: return false;
    }
}

// Whether a step of a run goes on the run before it: the run is of the same kind,
// the caret stands where its last step left it, nothing selected, no other step
// between.
bool Walk::continuesRun(Op run) const
{
    return m_runAt >= 0 && m_runOp == run && m_runAt == m_model.caret && !m_model.hasSelection();
}

// `joinsTyping`: the step goes on the run (of typing, of Backspace or of Delete)
// before it, so it is no new action however QTextDocument counts it.
// `rewritten`: the step was a rename's rewrite, which leaves the history's points.
bool Walk::checkForward(int stepsBefore, bool joinsTyping, bool rewritten)
{
    trace();
    const QByteArray saved = m_host->saved();
    if (saved != m_model.text.toUtf8()) {
        fail(u"a save writes other bytes than the file's text with the steps made"_s, saved);
        return false;
    }
    if (!checkScreen() || !checkComposed())
        return false;
    const TextRange selection = view()->selectedRange();
    if (m_model.caretKnown && selection != TextRange{m_model.start(), m_model.end() - m_model.start()}) {
        fail(u"the selection is %1..%2, where the steps leave %3..%4"_s.arg(selection.location)
                 .arg(selection.location + selection.length)
                 .arg(m_model.start())
                 .arg(m_model.end()));
        return false;
    }
    // The history: a text for each action. A run of typing is one action, also where
    // the view re-cuts a row within it and QTextDocument's command count grows; any
    // other step that grows that count is an action of its own, and one that does not
    // (QTextDocument merged it into the last) changes the last action's text. An edit
    // made after an undo drops what could have been redone.
    if (rewritten)
        return true;
    const bool newStep = !joinsTyping && undoSteps() > stepsBefore;
    if (!view()->document()->isRedoAvailable() || newStep || m_model.text != m_history.at(m_at))
        m_history.resize(m_at + 1);
    if (newStep) {
        m_history.append(m_model.text);
        ++m_at;
    } else {
        m_history[m_at] = m_model.text;
    }
    return true;
}

// After an undo or redo: the text is the one the history held one action before
// (or after) the point the document stood at. With nothing to undo or redo it stays.
// QTextDocument leaves a step of its own that changes nothing now and then (a
// Return after another edit, in any QPlainTextEdit): an undo or redo that moved
// its count but changed neither the file's text nor the one on screen, where the
// next point holds another text, stays at the same point.
bool Walk::checkHistory(bool undo, int stepsBefore, int allStepsBefore, const QString& shownBefore)
{
    trace();
    if (allSteps() != allStepsBefore) {
        fail(u"%1 changed the number of steps to undo and redo from %2 to %3: it made a step of its own"_s
                 .arg(undo ? u"undo"_s : u"redo"_s)
                 .arg(allStepsBefore)
                 .arg(allSteps()),
             m_host->saved());
        return false;
    }
    const QByteArray saved = m_host->saved();
    m_model.caretKnown = false;
    const qsizetype wanted =
        undo ? std::max<qsizetype>(m_at - 1, 0) : std::min<qsizetype>(m_at + 1, m_history.size() - 1);
    if (saved != m_history.at(wanted).toUtf8() && undoSteps() != stepsBefore && saved == m_history.at(m_at).toUtf8()
        && view()->document()->toRawText() == shownBefore) {
        m_steps.last() += u" (a step that changes nothing)"_s;
        m_model.text = m_history.at(m_at);
        return checkScreen();
    }
    m_model.text = m_history.at(wanted);
    if (saved != m_model.text.toUtf8()) {
        const QString text = QString::fromUtf8(saved);
        qsizetype found = -1;
        for (qsizetype i = 0; i < m_history.size() && found < 0; ++i)
            if (m_history.at(i) == text)
                found = i;
        const QString where =
            found < 0 ? u"a text the history never held"_s : u"the text of action %1 of the history"_s.arg(found);
        fail(u"%1 at action %2 of %3 left %4, not the text of action %5"_s.arg(undo ? u"undo"_s : u"redo"_s)
                 .arg(m_at)
                 .arg(m_history.size() - 1)
                 .arg(where)
                 .arg(wanted),
             saved);
        return false;
    }
    const bool moved = m_at != wanted;
    m_at = wanted;
    if (!checkScreen())
        return false;
    return !undo || !moved || walksLeaveOut(u"redoCheck"_s) || checkRedoAfterUndo();
}

// After an undo: redo brings back the next point of the history, and undo again
// this one, neither making a step of its own.
bool Walk::checkRedoAfterUndo()
{
    if (!view()->document()->isRedoAvailable()) {
        fail(u"after the undo nothing can be redone"_s, m_host->saved());
        return false;
    }
    const int all = allSteps();
    m_steps.append(u"(redo check) Ctrl+Shift+Z"_s);
    journalStep(m_steps.size(), m_steps.last());
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    if (m_host->saved() != m_history.at(m_at + 1).toUtf8() || allSteps() != all) {
        fail(u"redo after the undo left %1 (%2 steps to undo and redo, %3 before)"_s
                 .arg(m_host->saved() == m_history.at(m_at).toUtf8() ? u"the undone text"_s : u"another text"_s)
                 .arg(allSteps())
                 .arg(all),
             m_host->saved());
        return false;
    }
    m_steps.append(u"(redo check) Ctrl+Z"_s);
    journalStep(m_steps.size(), m_steps.last());
    press(Qt::Key_Z, Qt::ControlModifier);
    if (m_host->saved() != m_history.at(m_at).toUtf8() || allSteps() != all) {
        fail(u"undo after the redo did not give the undone text back (%1 steps to undo and redo, %2 before)"_s
                 .arg(allSteps())
                 .arg(all),
             m_host->saved());
        return false;
    }
    return checkScreen();
}

} // namespace
