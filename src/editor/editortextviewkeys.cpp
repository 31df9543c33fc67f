// EditorTextView: what keys and input methods put in and take out.
//
// Every key that edits the text (typed text, Return, Backspace, Delete and the word and
// line deletions) is carried out here, not by QPlainTextEdit, as one edit block of the
// document that is closed before anything lays the text out again:
// - the block is closed before the caret is shown (QPlainTextEdit shows it while the key
//   is still being handled, and an edit block kept open around it would have the caret
//   placed with the lines of the block as they were before the key: a key that joined
//   two wrapped lines read lines that no longer exist);
// - what the view mends after an edit (healEdit) joins the block, so that one Undo
//   takes back the key with its mending; QTextDocument can join nothing to a plain
//   keystroke, which is not part of any block;
// - text goes in without the mark of the separator before it (see SeparatorMarks), and
//   a line break typed is the note's own;
// - typing on at the caret joins the step of the typing before, as QTextDocument joins
//   keystrokes typed in a row: a run of typing is undone at once wherever it was typed,
//   also where the view cut the line meanwhile.
// - Backspace pressed again where the Backspace before left the caret joins its step,
//   and Delete the Delete's, by the same rule: a run of either is undone at once,
//   wherever it was pressed (at a cut, at a line's end, after typing); QTextDocument
//   would join some deletions in a row and not others, by where their characters lie
//   in its buffer.
// Undo and redo give back a text in the shape it had: nothing is mended after them, so
// no step of their own is made and redo stays.

#include "editortextview.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>

#include "autocompletesource.h"
#include "separatormarks.h"

namespace {

// The moves of keys that extend the selection, as QPlainTextEdit makes them.
struct SelectionMove {
    QKeySequence::StandardKey key;
    QTextCursor::MoveOperation operation;
};

constexpr SelectionMove selectionMoves[] = {
    {QKeySequence::SelectNextChar, QTextCursor::Right},
    {QKeySequence::SelectPreviousChar, QTextCursor::Left},
    {QKeySequence::SelectNextWord, QTextCursor::WordRight},
    {QKeySequence::SelectPreviousWord, QTextCursor::WordLeft},
    {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine},
    {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine},
    {QKeySequence::SelectStartOfBlock, QTextCursor::StartOfBlock},
    {QKeySequence::SelectEndOfBlock, QTextCursor::EndOfBlock},
    {QKeySequence::SelectPreviousLine, QTextCursor::Up},
    {QKeySequence::SelectNextLine, QTextCursor::Down},
    {QKeySequence::SelectStartOfDocument, QTextCursor::Start},
    {QKeySequence::SelectEndOfDocument, QTextCursor::End},
};

} // namespace

// --- Keys ------------------------------------------------------------------------------

void EditorTextView::keyPressEvent(QKeyEvent* event)
{
    if (holdsInput()) {
        // The view is read-only until the text is all in, or the text the key is meant
        // for is still being read: the key waits for it, so that nothing typed meanwhile
        // is lost or lands out of order.
        holdInput(*event);
        event->accept();
        return;
    }
    handleKeyPress(event);
}

void EditorTextView::handleKeyPress(QKeyEvent* event)
{
    m_dictationAnchor.reset();
    const bool plainArrow = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plainArrow && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        AutocompleteSource* source = AutocompleteSource::shared();
        if (source && source->showSuggestions()) {
            if (event->key() == Qt::Key_Up)
                source->selectPrevious();
            else
                source->selectNext();
            event->accept();
            return;
        }
    }
    if (m_textCommandHandler && !isReadOnly()) {
        const std::optional<TextCommand> command = textCommandForKey(*event);
        if (command && m_textCommandHandler(*command)) {
            event->accept();
            return;
        }
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        if (!isReadOnly())
            event->matches(QKeySequence::Undo) ? undo() : redo();
        event->accept();
        return;
    }
    if (copiesNothing(*event) || editForKey(*event) || selectForKey(*event)) {
        event->accept();
        return;
    }
    const QTextCursor before = textCursor();
    QPlainTextEdit::keyPressEvent(event);
    moveOnPastSoftBreak(*event, before);
}

bool EditorTextView::isTypedText(const QKeyEvent& event)
{
    // The text QPlainTextEdit takes from a key: format characters (a zero-width
    // non-joiner, say), printable and private-use characters, a character outside the
    // Basic Multilingual Plane, a tab; not with Ctrl alone (a shortcut), but with AltGr
    // (Ctrl+Alt) and Alt.
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse
        || (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) || c == u'\t';
}

bool EditorTextView::editForKey(const QKeyEvent& event)
{
    if (isReadOnly())
        return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier) {
        // Return and Shift+Return alike: the note's line break, as one step. (Left to
        // QPlainTextEdit, Shift+Return would put in a line separator, U+2028, which the
        // file would keep as a character.)
        editAsStep(KeyEdit::other, [](QTextCursor& cursor) {
            cursor.insertBlock(cursor.blockFormat(), SeparatorMarks::insertionFormat(cursor));
        });
        return true;
    }
    if (key == Qt::Key_Backspace && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier) {
        deleteCharacter(false);
        return true;
    }
    if (event.matches(QKeySequence::Delete)) {
        deleteCharacter(true);
        return true;
    }
    if (event.matches(QKeySequence::DeleteStartOfWord) || event.matches(QKeySequence::DeleteEndOfWord)) {
        const bool forward = event.matches(QKeySequence::DeleteEndOfWord);
        const QTextCursor cursor = textCursor();
        const auto [from, to] = cursor.hasSelection() ? std::pair{cursor.selectionStart(), cursor.selectionEnd()}
                                                      : wordDeletion(cursor.position(), forward);
        deleteRange(from, to);
        return true;
    }
    if (event.matches(QKeySequence::DeleteEndOfLine)) {
        const QTextCursor cursor = textCursor();
        const int caret = cursor.position();
        deleteRange(cursor.hasSelection() ? cursor.selectionStart() : caret,
                    cursor.hasSelection() ? cursor.selectionEnd() : documentLineEnd(caret));
        return true;
    }
    if (isTypedText(event)) {
        typeText(event.text());
        return true;
    }
    return false;
}

void EditorTextView::editAsStep(KeyEdit kind, const std::function<void(QTextCursor&)>& edit)
{
    // The caret moves with the edit; any other move of it ends the run (see the
    // constructor).
    const bool makingKeyStep = std::exchange(m_makingKeyStep, true);
    QTextCursor cursor = textCursor();
    const bool joins = kind != KeyEdit::other && !cursor.hasSelection() && m_keyStep && m_keyStep->kind == kind
        && m_keyStep->caret == cursor.position() && m_keyStep->undoSteps == document()->availableUndoSteps()
        && m_keyStep->generation == m_textGeneration && !document()->isRedoAvailable();
    if (joins)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    edit(cursor);
    // The step closes here: the text is mended (healEdit) and laid out again before
    // the caret is shown. The cursor moves with what the mending changes.
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    m_makingKeyStep = makingKeyStep;
    m_keyStep = KeyStep{kind, cursor.position(), document()->availableUndoSteps(), m_textGeneration};
}

void EditorTextView::typeText(const QString& text)
{
    editAsStep(KeyEdit::typing, [this, &text](QTextCursor& cursor) {
        if (overwriteMode() && !cursor.hasSelection())
            removeOverwrittenCharacter(cursor);
        cursor.insertText(text, SeparatorMarks::insertionFormat(cursor));
    });
}

void EditorTextView::removeOverwrittenCharacter(const QTextCursor& caret)
{
    // The character after the caret, as QPlainTextEdit overwrites it; none at the end of
    // a line. A soft break stands for nothing: at a cut, the character beyond it.
    QTextCursor next(caret);
    if (next.atBlockEnd()) {
        const int position = next.position();
        if (position >= m_mapping.editorLength() || !rangeHoldsSoftBreak(position, position + 1))
            return;
        next.setPosition(position + 1);
        if (next.atBlockEnd())
            return;
    }
    next.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    next.removeSelectedText();
}

void EditorTextView::deleteCharacter(bool forward)
{
    // Backspaces pressed one after the other are one step, and so are Deletes, wherever
    // the caret stands: each joins the step of the one before while it takes out the
    // character next to where that one left the caret (see editAsStep).
    const KeyEdit kind = forward ? KeyEdit::deletion : KeyEdit::backspace;
    if (textCursor().hasSelection()) {
        editAsStep(kind, [](QTextCursor& edited) { edited.removeSelectedText(); });
        return;
    }
    // A soft break stands for nothing: the key takes the character beyond it.
    const int caret = textCursor().position();
    int at = caret;
    if (!forward && caret > 0 && rangeHoldsSoftBreak(caret - 1, caret))
        at = caret - 1;
    else if (forward && caret < m_mapping.editorLength() && rangeHoldsSoftBreak(caret, caret + 1))
        at = caret + 1;
    editAsStep(kind, [at, forward](QTextCursor& edited) {
        edited.setPosition(at);
        forward ? edited.deleteChar() : edited.deletePreviousChar();
    });
}

void EditorTextView::deleteRange(int from, int to)
{
    if (from >= to)
        return;
    editAsStep(KeyEdit::other, [from, to](QTextCursor& cursor) {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });
}

int EditorTextView::documentLineEnd(int position) const
{
    const QList<EditorTextMapping::Break>& breaks = m_mapping.breaks();
    qsizetype separator = m_mapping.separatorCountBefore(std::clamp<qsizetype>(position, 0, m_mapping.editorLength()));
    while (separator < breaks.size() && breaks.at(separator) == EditorTextMapping::Break::soft)
        ++separator;
    return separator < breaks.size() ? int(m_mapping.separatorOffset(separator)) : int(m_mapping.editorLength());
}

std::pair<int, int> EditorTextView::wordDeletion(int caret, bool forward) const
{
    const int length = int(m_mapping.editorLength());
    caret = std::clamp(caret, 0, length);
    const int lineStart = int(m_mapping.documentLineStart(caret));
    const int lineEnd = documentLineEnd(caret);
    // At an end of the line: its line break, as in a block.
    if (!forward && caret <= lineStart)
        return {std::max(caret - 1, 0), caret};
    if (forward && caret >= lineEnd)
        return {caret, std::min(caret + 1, length)};
    // The word edge as QTextCursor finds it in a block, in the line read without the soft
    // breaks that cut it: a stretch next to the caret, a few blocks long (so that a key in
    // a line of millions of characters reads no more), twice as long as often as the edge
    // is not found within it.
    for (int reach = int(4 * EditorTextMapping::softBreakWidth);; reach *= 2) {
        const int from = forward ? caret : std::max(lineStart, caret - reach);
        const int to = forward ? std::min(lineEnd, caret + reach) : caret;
        const QString stretch = m_mapping.editorTextSlice(from, to - from);
        QString line;
        line.reserve(stretch.size());
        QList<int> cutsAt; // indexes in `line` of the soft breaks
        for (const QChar c : stretch) {
            if (c == EditorTextMapping::blockSeparator)
                cutsAt.append(int(line.size()));
            else
                line.append(c);
        }
        QTextLayout layout(line);
        const int edge = forward ? layout.nextCursorPosition(0, QTextLayout::SkipWords)
                                 : layout.previousCursorPosition(int(line.size()), QTextLayout::SkipWords);
        const bool cutShort = forward ? edge >= line.size() && to < lineEnd : edge <= 0 && from > lineStart;
        if (cutShort)
            continue;
        // Back to editor positions; at a cut, on the side toward the caret.
        const auto cutsBefore = std::count_if(cutsAt.cbegin(), cutsAt.cend(),
                                              [edge, forward](int at) { return forward ? at < edge : at <= edge; });
        const int position = from + edge + int(cutsBefore);
        return forward ? std::pair{caret, position} : std::pair{position, caret};
    }
}

bool EditorTextView::copiesNothing(const QKeyEvent& event) const
{
    if (!event.matches(QKeySequence::Copy) && !event.matches(QKeySequence::Cut))
        return false;
    return selectionHoldsOnlyCuts();
}

bool EditorTextView::selectForKey(const QKeyEvent& event)
{
    if (m_mapping.softBreakCount() == 0)
        return false;
    const auto move = std::find_if(std::cbegin(selectionMoves), std::cend(selectionMoves),
                                   [&event](const SelectionMove& candidate) { return event.matches(candidate.key); });
    if (move == std::cend(selectionMoves))
        return false;
    // The key's move, made as QPlainTextEdit makes it, on a copy: QPlainTextEdit would
    // hand a selection it makes to the primary selection at once, and one of nothing but
    // soft breaks would empty it.
    QTextCursor cursor = textCursor();
    const int from = cursor.position();
    cursor.setVisualNavigation(true);
    if (!cursor.movePosition(move->operation, QTextCursor::KeepAnchor))
        return false;
    const bool byCharacter = move->operation == QTextCursor::Right || move->operation == QTextCursor::Left;
    const bool onlyCrossedACut = byCharacter && cursor.position() != from
        && m_mapping.toDocumentOffset(cursor.position()) == m_mapping.toDocumentOffset(from);
    if (!onlyCrossedACut && !selectsOnlyCuts(cursor))
        return false;
    // One key, one character of the file: over a cut the move goes on over the
    // character beyond it. A selection of nothing but cuts is a caret.
    if (onlyCrossedACut)
        cursor.movePosition(move->operation, QTextCursor::KeepAnchor);
    if (selectsOnlyCuts(cursor))
        cursor.setPosition(cursor.position());
    cursor.setVisualNavigation(false);
    setTextCursor(cursor);
    ensureCursorVisible();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (cursor.hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
    return true;
}

bool EditorTextView::selectsOnlyCuts(const QTextCursor& cursor) const
{
    return cursor.hasSelection()
        && m_mapping.toDocumentOffset(cursor.selectionStart()) == m_mapping.toDocumentOffset(cursor.selectionEnd());
}

void EditorTextView::moveOnPastSoftBreak(const QKeyEvent& event, const QTextCursor& before)
{
    if (m_mapping.softBreakCount() == 0 || (event.key() != Qt::Key_Left && event.key() != Qt::Key_Right))
        return;
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || before.hasSelection())
        return;
    QTextCursor cursor = textCursor();
    const int from = before.position();
    const int to = cursor.position();
    // The caret went from one side of a soft break to the other: no character of the
    // file lies between, so it goes on, the same way, over the character beyond.
    if (to != from && m_mapping.toDocumentOffset(to) == m_mapping.toDocumentOffset(from)) {
        cursor.movePosition(to > from ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter);
        setTextCursor(cursor);
    }
}

// --- Undo and redo ---------------------------------------------------------------------

void EditorTextView::undo()
{
    if (waitsForTurn([](EditorTextView& view) { view.undo(); }))
        return;
    const bool restoring = std::exchange(m_restoring, true);
    const HistoryMove move = std::exchange(m_historyMove, HistoryMove::undo);
    QPlainTextEdit::undo();
    m_historyMove = move;
    m_restoring = restoring;
}

void EditorTextView::redo()
{
    if (waitsForTurn([](EditorTextView& view) { view.redo(); }))
        return;
    const bool restoring = std::exchange(m_restoring, true);
    const HistoryMove move = std::exchange(m_historyMove, HistoryMove::redo);
    QPlainTextEdit::redo();
    m_historyMove = move;
    m_restoring = restoring;
}

// --- Input methods ---------------------------------------------------------------------

void EditorTextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (holdsInput()) {
        // What the input method composes waits with the keys, in order: a commit lands
        // where the keys before it left the caret, and a composition still open when the
        // text is in goes on there.
        holdInput(*event);
        event->accept();
        return;
    }
    takeInputMethodEvent(event);
}

void EditorTextView::takeInputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (isReadOnly() || !mappingHoldsWidgetText()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // Input, as QPlainTextEdit tells it: it takes the selection out first.
    const QTextCursor caret = textCursor();
    QTextLayout* shown = caret.block().layout();
    const QString shownText = shown ? shown->preeditAreaText() : QString();
    const bool takesInput =
        !commit.isEmpty() || event->preeditString() != shownText || event->replacementLength() > 0;
    if (commit.isEmpty() && event->replacementLength() == 0) {
        // A composition that starts or changes takes the selection out, as a step of its
        // own, before the composed text is shown at the caret: made here, so that what
        // the view mends after it (a long line cut anew) is done before the composed
        // text is laid in the caret's block.
        if (caret.hasSelection() && takesInput)
            editAsStep(KeyEdit::other, [](QTextCursor& cursor) { cursor.removeSelectedText(); });
        QInputMethodEvent inRows(event->preeditString(), inputMethodAttributesInRows(event->attributes()));
        QPlainTextEdit::inputMethodEvent(&inRows);
        event->setAccepted(inRows.isAccepted());
        return;
    }
    // What was being composed ends here: it is drawn in the caret's block (the block's
    // layout holds it, not the text), and is taken away before the edit, which may take
    // the caret to another block (a commit that ends in a line break).
    if (takesInput && shown && !shownText.isEmpty())
        shown->setPreeditArea(-1, QString());
    // As QPlainTextEdit takes a commit: the selection goes first, then the stretch the
    // input method names, counted from the caret where the selection was, gives way to
    // the committed text. The caret moves on past the text when it stood where it went
    // in. The stretch is held by cursors of the document, which move with the selection
    // taken out.
    const auto [from, to] =
        inputMethodReplacement(caret, takesInput, event->replacementStart(), event->replacementLength());
    QTextCursor replaced(document());
    replaced.setPosition(from);
    QTextCursor replacedEnd(document());
    replacedEnd.setPosition(to);
    editAsStep(KeyEdit::typing, [&](QTextCursor& cursor) {
        if (takesInput)
            cursor.removeSelectedText();
        replaced.setPosition(replacedEnd.position(), QTextCursor::KeepAnchor);
        replaced.insertText(commit, SeparatorMarks::insertionFormat(replaced));
    });
    // What the input method goes on composing (none after most commits) is shown at the
    // caret, where the commit left it.
    const QList<QInputMethodEvent::Attribute>& attributes = event->attributes();
    const bool selects = std::any_of(attributes.cbegin(), attributes.cend(), [](const auto& attribute) {
        return attribute.type == QInputMethodEvent::Selection;
    });
    if (!event->preeditString().isEmpty() || selects) {
        QInputMethodEvent rest(event->preeditString(), inputMethodAttributesInRows(attributes));
        QPlainTextEdit::inputMethodEvent(&rest);
    }
    event->accept();
}
