// EditorTextView: a rename's link edits taken into the text and into its undo history, as
// no step of it. QTextDocument keeps every change of its text as a step; so the history is
// read out (each step as the replacement it made), the text with the new links is put in
// place of the text before the first step, and each step is made again on it, the links
// of its text rewritten as the rename rewrote them. Undo and redo then walk the user's
// steps over the new links.

#include "editortextview.h"

#include <QScrollBar>
#include <utility>

#include "editorlog.h"

void EditorTextView::applyEditsOutsideHistory(const QList<TextEdit>& edits, const LinkEdits& editsOf)
{
    finishLoadingText();
    if (edits.isEmpty() || !TextEdits::areOrdered(edits, documentLength()))
        return;
    QTextDocument* history = document();
    const bool hasHistory = history->isUndoAvailable() || history->isRedoAvailable();
    const QTextCursor before = textCursor();
    const qsizetype anchorAfter = TextEdits::movedOffset(toDocumentOffset(before.anchor()), edits);
    const qsizetype caretAfter = TextEdits::movedOffset(toDocumentOffset(before.position()), edits);
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    const QString expected = TextEdits::applied(documentText(), edits);
    // Each step made again reads the whole text: as many steps as fit in the budget.
    const qsizetype steps = remadeHistoryUnits / std::max<qsizetype>(documentLength(), 1) - 1;
    const bool remake = hasHistory && editsOf && *m_companionSteps == 0 && steps > 0;
    const bool made = remake && remakeHistory(editsOf, int(std::min<qsizetype>(steps, 1 << 20)));
    if (!made || documentText() != expected) {
        if (hasHistory)
            qCInfo(lcEditor) << "The undo history starts afresh with a rename's links";
        // The text with the new links all the same, and no step that could take them back.
        if (const std::optional<TextEdit> rest = TextEdits::difference(documentText(), expected))
            applyEdits({*rest});
        m_keyStep.reset();
        m_appliedStep.reset();
        history->clearUndoRedoStacks();
    }
    keepSelection(anchorAfter, caretAfter);
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

void EditorTextView::forgetHistory()
{
    m_keyStep.reset();
    m_appliedStep.reset();
    document()->clearUndoRedoStacks();
}

bool EditorTextView::remakeHistory(const LinkEdits& editsOf, int mostSteps)
{
    QTextDocument* history = document();
    // Nothing of the walk asks for suggestions, mends the text (undo and redo give it back
    // in shape) or reaches the note: the pane takes the outcome as one change.
    const bool applying = std::exchange(m_applyingEdit, true);
    const bool restoring = std::exchange(m_restoring, true);
    // One step (an edit block, of one or more of QTextDocument's commands) back or forward;
    // whether the history moved, and whether the text changed.
    const auto walk = [this, history](bool back, bool* changed) {
        const quint64 generation = m_textGeneration;
        const int before = history->availableUndoSteps();
        const bool couldGoOn = back ? history->isRedoAvailable() : history->isUndoAvailable();
        back ? history->undo() : history->redo();
        *changed = m_textGeneration != generation;
        return history->availableUndoSteps() != before
            || couldGoOn != (back ? history->isRedoAvailable() : history->isUndoAvailable()) || *changed;
    };
    // Back to the text before the first step, then forward through every step, each read
    // as the replacement it made of the text before it (none for a step that changed only
    // formats).
    int stepsDone = 0;
    bool changed = false;
    while (history->isUndoAvailable() && stepsDone <= mostSteps) {
        if (!walk(true, &changed))
            break;
        ++stepsDone;
    }
    bool whole = !history->isUndoAvailable();
    QString text = documentText();
    QList<std::optional<TextEdit>> steps;
    while (whole && history->isRedoAvailable() && steps.size() <= mostSteps) {
        if (!walk(false, &changed)) {
            whole = false;
            break;
        }
        if (!changed || !m_lastDocumentChange) {
            steps.append(std::nullopt);
            continue;
        }
        const EditorTextMapping::Change& change = *m_lastDocumentChange;
        steps.append(TextEdit{change.position, change.removed,
                              m_lastDocumentChangeText ? *m_lastDocumentChangeText
                                                       : documentText().sliced(change.position, change.added)});
    }
    whole = whole && !history->isRedoAvailable();
    m_restoring = restoring;
    if (!whole) {
        m_applyingEdit = applying;
        return false;
    }
    // The text before the first step, with the new links, in place of the text at the end
    // of the history: no step.
    QString rewritten = TextEdits::applied(text, editsOf(text));
    if (const std::optional<TextEdit> start = TextEdits::difference(documentText(), rewritten))
        applyEdits({*start});
    history->clearUndoRedoStacks();
    m_keyStep.reset();
    m_appliedStep.reset();
    // Each step again, on the text with the new links: what it changes there, its own text's
    // links rewritten too. Those that were undone are undone again.
    int stepsUndone = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (!steps[i])
            continue;
        const TextEdit& step = *steps[i];
        if (step.position + step.removed > text.size()) {
            m_applyingEdit = applying;
            return false;
        }
        text.replace(step.position, step.removed, step.text);
        QString next = TextEdits::applied(text, editsOf(text));
        if (const std::optional<TextEdit> made = TextEdits::difference(rewritten, next)) {
            applyEdits({*made});
            m_appliedStep.reset();
            if (i >= stepsDone)
                ++stepsUndone;
        }
        rewritten = std::move(next);
    }
    m_restoring = true;
    m_applyingEdit = true;
    for (int i = 0; i < stepsUndone; ++i)
        history->undo();
    m_restoring = restoring;
    m_applyingEdit = applying;
    return true;
}
