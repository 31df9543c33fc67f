// EditorTextView: what an input method reads of the text, and where its offsets land.
//
// An input method knows the text as a QPlainTextEdit shows it: a block for every line,
// offsets counted in the caret's line. The view cuts a long line into rows (blocks
// parted by soft breaks, see EditorTextMapping), which the input method must not see:
// it is shown the caret's whole line, the rows joined, and the offsets it sends back
// (a commit's stretch, a selection) are counted in that line and taken back into rows
// here. Positions in the input method's terms are unbroken offsets of the mapping.

#include "editortextview.h"

#include <QPointF>
#include <QTextCursor>

namespace {

bool isInLineTerms(Qt::InputMethodQuery query)
{
    switch (query) {
    case Qt::ImCursorPosition:
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImAnchorPosition:
    case Qt::ImAbsolutePosition:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
        return true;
    default:
        return false;
    }
}

// The longest stretch before or after the caret an input method is given when it names
// none, as QPlainTextEdit gives it.
constexpr int defaultTextAroundCaret = 1024;

} // namespace

bool EditorTextView::mappingHoldsWidgetText() const
{
    return !m_pieceLoad && !m_mappingStale && m_mapping.editorLength() == document()->characterCount() - 1;
}

QVariant EditorTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return inputMethodQuery(query, QVariant());
}

QVariant EditorTextView::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    if (!isInLineTerms(query) || !mappingHoldsWidgetText())
        return QPlainTextEdit::inputMethodQuery(query, argument);
    const QTextCursor cursor = textCursor();
    const qsizetype caret = cursor.position();
    const qsizetype lineStart = m_mapping.documentLineStart(caret);
    const qsizetype lineEnd = documentLineEnd(int(caret));
    const qsizetype unbrokenLineStart = m_mapping.toUnbrokenOffset(lineStart);
    const int maxLength = argument.isValid() ? argument.toInt() : defaultTextAroundCaret;
    switch (query) {
    case Qt::ImSurroundingText:
        return m_mapping.unbrokenTextSlice(lineStart, lineEnd);
    case Qt::ImCurrentSelection:
        return m_mapping.unbrokenTextSlice(cursor.selectionStart(), cursor.selectionEnd());
    case Qt::ImCursorPosition:
    case Qt::ImAbsolutePosition: {
        // A point asks for the position under it (counted from the caret's line, as
        // QPlainTextEdit counts it).
        qsizetype position = caret;
        if (!argument.toPointF().isNull())
            position = QPlainTextEdit::inputMethodQuery(Qt::ImAbsolutePosition, argument).toInt();
        const qsizetype unbroken = m_mapping.toUnbrokenOffset(position);
        return int(query == Qt::ImCursorPosition ? unbroken - unbrokenLineStart : unbroken);
    }
    case Qt::ImAnchorPosition:
        return int(m_mapping.toUnbrokenOffset(cursor.anchor()) - unbrokenLineStart);
    case Qt::ImTextBeforeCursor: {
        // Whole lines before the caret's, as many as it takes to reach the length asked
        // for, and the caret's line up to the caret.
        qsizetype length = m_mapping.toUnbrokenOffset(caret) - unbrokenLineStart;
        qsizetype start = lineStart;
        while (length < maxLength && start > 0) {
            const qsizetype previousEnd = start - 1;
            start = m_mapping.documentLineStart(previousEnd);
            length += m_mapping.toUnbrokenOffset(previousEnd) - m_mapping.toUnbrokenOffset(start) + 1;
        }
        QString text;
        while (start < lineStart) {
            const qsizetype end = documentLineEnd(int(start));
            text += m_mapping.unbrokenTextSlice(start, end) + u'\n';
            start = end + 1;
        }
        return text + m_mapping.unbrokenTextSlice(lineStart, caret);
    }
    case Qt::ImTextAfterCursor: {
        // The caret's line from the caret, and whole lines after it until the length
        // asked for is reached.
        QString text = m_mapping.unbrokenTextSlice(caret, lineEnd);
        for (qsizetype end = lineEnd; text.size() < maxLength && end < m_mapping.editorLength();) {
            const qsizetype start = end + 1;
            end = documentLineEnd(int(start));
            text += u'\n' + m_mapping.unbrokenTextSlice(start, end);
        }
        return text;
    }
    default:
        return QPlainTextEdit::inputMethodQuery(query, argument);
    }
}

std::pair<int, int> EditorTextView::inputMethodReplacement(const QTextCursor& caret, bool takesSelection, int start,
                                                           int length) const
{
    // QPlainTextEdit moves a cursor from the caret to the stretch's start, then on by its
    // length; QTextCursor takes no position outside the text: such a move is not made,
    // so a start outside leaves the stretch at the caret, and an end outside leaves it
    // empty.
    const int from = takesSelection ? caret.selectionStart() : caret.position();
    const int selectionEnd = takesSelection ? caret.selectionEnd() : from;
    const qsizetype removed = m_mapping.toUnbrokenOffset(selectionEnd) - m_mapping.toUnbrokenOffset(from);
    const qsizetype textLength = m_mapping.unbrokenLength() - removed;
    const qsizetype at = m_mapping.toUnbrokenOffset(from);
    const auto within = [textLength](qsizetype offset) { return offset >= 0 && offset <= textLength; };
    qsizetype first = within(at + start) ? at + start : at;
    qsizetype last = within(first + length) ? first + length : first;
    if (last < first)
        std::swap(first, last);
    // Back to editor positions of the text with the selection still in: what lies past
    // the caret lies past the selection. The caret's own offset is where it stands (on
    // its side of a soft break).
    const auto editorPosition = [&](qsizetype offset) {
        if (offset == at)
            return from;
        return int(m_mapping.fromUnbrokenOffset(offset < at ? offset : offset + removed));
    };
    return {editorPosition(first), editorPosition(last)};
}

QList<QInputMethodEvent::Attribute> EditorTextView::inputMethodAttributesInRows(
    const QList<QInputMethodEvent::Attribute>& attributes) const
{
    // QPlainTextEdit puts the cursor at the selection's start, counted from the start of
    // the cursor's block, then moves it on by the length, counted from there (and takes
    // neither move to a position outside the text); the next selection is counted from
    // the block the cursor is in then. The same moves, counted from the rows here.
    QList<QInputMethodEvent::Attribute> inRows = attributes;
    qsizetype cursor = textCursor().position();
    const qsizetype textLength = m_mapping.unbrokenLength();
    const auto within = [textLength](qsizetype offset) { return offset >= 0 && offset <= textLength; };
    for (QInputMethodEvent::Attribute& attribute : inRows) {
        if (attribute.type != QInputMethodEvent::Selection)
            continue;
        const qsizetype start = m_mapping.toUnbrokenOffset(m_mapping.documentLineStart(cursor)) + attribute.start;
        const qsizetype end = start + attribute.length;
        // A position outside the text is not taken here either.
        const qsizetype startHere = within(start) ? m_mapping.fromUnbrokenOffset(start) : -1;
        const qsizetype endHere = within(end) ? m_mapping.fromUnbrokenOffset(end) : -1;
        attribute.start = int(startHere - m_mapping.lineStart(cursor));
        attribute.length = int(endHere - startHere);
        if (endHere >= 0)
            cursor = endHere;
        else if (startHere >= 0)
            cursor = startHere;
    }
    return inRows;
}
