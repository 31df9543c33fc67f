// EditorTextView: the soft breaks that cut overlong lines into blocks (see
// EditorTextMapping) belong to the editor alone. Copied, typed over or deleted at, the
// line acts as if it were whole, and the caret crosses a cut with one key, as any
// character.

#include "editortextview.h"

#include <QMimeData>
#include <QTextCursor>

bool EditorTextView::rangeHoldsSoftBreak(qsizetype from, qsizetype to) const
{
    return m_mapping.softBreakCount() > 0 && m_mapping.softBreakCountBefore(to) != m_mapping.softBreakCountBefore(from);
}

QMimeData* EditorTextView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    if (!rangeHoldsSoftBreak(start, end))
        return QPlainTextEdit::createMimeDataFromSelection();
    // As QPlainTextEdit copies a selection (each separator a line feed), without the
    // soft breaks.
    const QString selected = m_mapping.editorTextSlice(start, end - start);
    QString text;
    text.reserve(selected.size());
    for (qsizetype i = 0; i < selected.size(); ++i) {
        const QChar c = selected.at(i);
        if (c != EditorTextMapping::blockSeparator)
            text.append(c);
        else if (!m_mapping.blockContinuesLine(start + i + 1))
            text.append(u'\n');
    }
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

void EditorTextView::insertFromMimeData(const QMimeData* source)
{
    if (source && !isReadOnly())
        removeSelectionAcrossSoftBreak();
    QPlainTextEdit::insertFromMimeData(source);
}

void EditorTextView::removeRangeAcrossSoftBreak(QTextCursor& cursor)
{
    if (cursor.hasSelection() && rangeHoldsSoftBreak(cursor.selectionStart(), cursor.selectionEnd()))
        cursor.removeSelectedText();
}

void EditorTextView::removeSelectionAcrossSoftBreak()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || !rangeHoldsSoftBreak(cursor.selectionStart(), cursor.selectionEnd()))
        return;
    removeRangeAcrossSoftBreak(cursor);
    setTextCursor(cursor);
}

void EditorTextView::stepOverSoftBreak(const QKeyEvent& event)
{
    if (m_mapping.softBreakCount() == 0 || isReadOnly())
        return;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        // Text typed over a selection may hold a line break (Return does).
        if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter
            || (!event.text().isEmpty() && event.text().at(0).isPrint()))
            removeSelectionAcrossSoftBreak();
        return;
    }
    if (modifiers != Qt::NoModifier)
        return;
    const qsizetype caret = cursor.position();
    if (event.key() == Qt::Key_Backspace && caret > 0 && rangeHoldsSoftBreak(caret - 1, caret))
        cursor.setPosition(int(caret - 1));
    else if (event.key() == Qt::Key_Delete && caret < m_mapping.editorLength() && rangeHoldsSoftBreak(caret, caret + 1))
        cursor.setPosition(int(caret + 1));
    else
        return;
    setTextCursor(cursor);
}

void EditorTextView::moveOnPastSoftBreak(const QKeyEvent& event, const QTextCursor& before)
{
    if (m_mapping.softBreakCount() == 0 || (event.key() != Qt::Key_Left && event.key() != Qt::Key_Right))
        return;
    const bool extend = event.modifiers() & Qt::ShiftModifier;
    if ((event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) != Qt::NoModifier
        || (before.hasSelection() && !extend))
        return;
    QTextCursor cursor = textCursor();
    const int from = before.position();
    const int to = cursor.position();
    // The caret went from one side of a soft break to the other: no character of the
    // file lies between, so it goes on, the same way, over the character beyond.
    if (to == from || m_mapping.toDocumentOffset(to) != m_mapping.toDocumentOffset(from))
        return;
    cursor.movePosition(to > from ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter,
                        extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}
