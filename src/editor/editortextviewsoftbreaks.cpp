// EditorTextView: the block separators and their marks. The soft breaks that cut
// overlong lines into blocks (see EditorTextMapping) belong to the editor alone. Copied,
// typed over or deleted at, the line acts as if it were whole, and the caret crosses a
// cut with one key, as any character. Every edit leaves the text in the shape healEdit()
// describes.

#include "editortextview.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

#include "separatormarks.h"

using Break = EditorTextMapping::Break;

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
    if (!source || isReadOnly() || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // As QPlainTextEdit pastes plain text, with the format of the text around the caret
    // taken before the selection goes: its line breaks are the note's own.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertText(source->text(), SeparatorMarks::insertionFormat(cursor));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void EditorTextView::unmarkCaretFormat()
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || !SeparatorMarks::isMarked(cursor.charFormat()))
        return;
    // Without a selection the format only stays with the caret for what it types next.
    cursor.setCharFormat(SeparatorMarks::insertionFormat(cursor));
    setTextCursor(cursor);
}

bool EditorTextView::typeWithoutMark(const QKeyEvent& event)
{
    if (isReadOnly())
        return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const QString typed = event.text();
    const bool printable = !typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == u'\t')
        && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!printable)
        return false;
    QTextCursor cursor = textCursor();
    if (!SeparatorMarks::isMarked(cursor.charFormat()))
        return false;
    if (!cursor.hasSelection()) {
        unmarkCaretFormat();
        return false;
    }
    cursor.beginEditBlock();
    cursor.insertText(typed, SeparatorMarks::insertionFormat(cursor));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

bool EditorTextView::insertLineBreakForKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (isReadOnly() || (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        || (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier))
        return false;
    // As QPlainTextEdit breaks a line, but as one step of the history, with no change of
    // formats, and without the mark of the separator before the caret.
    QTextCursor cursor = textCursor();
    const QTextCharFormat format = SeparatorMarks::insertionFormat(cursor);
    cursor.beginEditBlock();
    if (modifiers == Qt::ShiftModifier)
        cursor.insertText(QString(QChar::LineSeparator), format);
    else
        cursor.insertBlock(cursor.blockFormat(), format);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

bool EditorTextView::copiesNothing(const QKeyEvent& event) const
{
    if (!event.matches(QKeySequence::Copy) && !event.matches(QKeySequence::Cut))
        return false;
    const QTextCursor cursor = textCursor();
    return cursor.hasSelection()
        && m_mapping.toDocumentOffset(cursor.selectionStart()) == m_mapping.toDocumentOffset(cursor.selectionEnd());
}

bool EditorTextView::keyMayNeedMending(const QKeyEvent& event) const
{
    const QTextCursor cursor = textCursor();
    // With a selection QTextCursor makes the edit a step of its own already.
    if (isReadOnly() || cursor.hasSelection())
        return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool backspace = event.key() == Qt::Key_Backspace;
    const bool erase = backspace || event.key() == Qt::Key_Delete;
    const QString typed = event.text();
    const bool printable = !typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == u'\t')
        && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!erase && !printable)
        return false;
    const QTextBlock block = cursor.block();
    const qsizetype blockLength = block.length() - 1;
    constexpr qsizetype longest = EditorTextMapping::longestEditedBlock;
    // Characters typed in a block take nothing away from around them: only a block they
    // make too long is mended.
    if (!erase)
        return blockLength + typed.size() > longest;
    const QTextBlock joined = backspace && cursor.atBlockStart() ? block.previous()
        : !backspace && cursor.atBlockEnd()                      ? block.next()
                                                                 : QTextBlock();
    if (joined.isValid() && blockLength + joined.length() - 1 > longest)
        return true;
    // A separator near the character taken out whose break is not the common one: a soft
    // break that may end up next to another separator, or a CR that may meet an LF.
    const qsizetype caret = cursor.position();
    const qsizetype from = m_mapping.separatorCountBefore(std::max<qsizetype>(caret - 3, 0));
    const qsizetype to = m_mapping.separatorCountBefore(std::min(caret + 3, m_mapping.editorLength()));
    const QList<EditorTextMapping::Break>& breaks = m_mapping.breaks();
    for (qsizetype i = from; i < to; ++i)
        if (breaks.at(i) != m_mapping.newLineBreak())
            return true;
    return false;
}

void EditorTextView::stepOverSoftBreak(const QKeyEvent& event)
{
    if (m_mapping.softBreakCount() == 0 || isReadOnly())
        return;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || modifiers != Qt::NoModifier)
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
    if (to != from && m_mapping.toDocumentOffset(to) == m_mapping.toDocumentOffset(from)) {
        cursor.movePosition(to > from ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter,
                            extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        setTextCursor(cursor);
    }
    // A selection brought back to where it began, but for a soft break between, selects
    // nothing of the file: it is a caret again.
    if (extend && cursor.hasSelection()
        && m_mapping.toDocumentOffset(cursor.anchor()) == m_mapping.toDocumentOffset(cursor.position())) {
        cursor.setPosition(cursor.position());
        setTextCursor(cursor);
    }
}

void EditorTextView::joinLastStep(const std::function<void(QTextCursor&)>& change)
{
    QTextCursor cursor(document());
    cursor.joinPreviousEditBlock();
    change(cursor);
    cursor.endEditBlock();
}

void EditorTextView::healEdit()
{
    const auto inShape = [this] {
        return m_pendingEditorChange && !m_mappingStale && m_mapping.editorLength() == document()->characterCount() - 1;
    };
    if (!inShape())
        return;
    m_healing = true;
    const Break common = m_mapping.newLineBreak();
    // The stretch the edits since the last sync touched, as it stands now; the changes
    // made here widen it as they are reported.
    const auto stretch = [this]() -> std::pair<qsizetype, qsizetype> {
        const qsizetype length = m_mapping.editorLength();
        const qsizetype from = std::clamp<qsizetype>(m_pendingEditorChange->position, 0, length);
        return {from, std::clamp<qsizetype>(from + m_pendingEditorChange->added, from, length)};
    };

    // Marks on characters that are not separators, and soft breaks next to a separator
    // or at an end of the text.
    {
        const auto [from, to] = stretch();
        const bool markedCharacters = SeparatorMarks::markedCharacterBetween(*document(), from, to);
        QList<qsizetype> strayCuts;
        const qsizetype length = m_mapping.editorLength();
        const qsizetype count = m_mapping.breaks().size();
        for (qsizetype i = m_mapping.separatorCountBefore(std::max<qsizetype>(from - 1, 0));
             i < count && m_mapping.separatorOffset(i) <= to; ++i) {
            if (m_mapping.breaks().at(i) != Break::soft)
                continue;
            const qsizetype at = m_mapping.separatorOffset(i);
            const bool afterSeparator = i > 0 && m_mapping.separatorOffset(i - 1) == at - 1;
            const bool beforeSeparator = i + 1 < count && m_mapping.separatorOffset(i + 1) == at + 1;
            if (at == 0 || at + 1 >= length || afterSeparator || beforeSeparator)
                strayCuts.append(at);
        }
        if (markedCharacters || !strayCuts.isEmpty()) {
            joinLastStep([&](QTextCursor& cursor) {
                if (markedCharacters)
                    SeparatorMarks::unmarkCharacters(cursor, from, to);
                for (auto at = strayCuts.crbegin(); at != strayCuts.crend(); ++at) {
                    cursor.setPosition(int(*at));
                    cursor.setPosition(int(*at + 1), QTextCursor::KeepAnchor);
                    cursor.removeSelectedText();
                }
            });
        }
    }

    // A CR break directly followed by an LF break.
    if (inShape()) {
        const auto [from, to] = stretch();
        const QList<qsizetype> mended = m_mapping.crLfPairsToMend(from, to);
        if (!mended.isEmpty())
            joinLastStep([&](QTextCursor& cursor) {
                for (const qsizetype at : mended)
                    SeparatorMarks::setBreak(cursor, at, Break::crlf, common);
            });
    }

    // Blocks longer than an edit may leave.
    if (inShape()) {
        const auto [from, to] = stretch();
        const QTextBlock last = document()->findBlock(int(to));
        QList<qsizetype> cuts;
        for (QTextBlock block = document()->findBlock(int(from)); block.isValid(); block = block.next()) {
            if (block.length() - 1 > EditorTextMapping::longestEditedBlock)
                cuts.append(m_mapping.softBreaksWithin(block.position(), block.position() + block.length() - 1));
            if (block == last)
                break;
        }
        if (!cuts.isEmpty()) {
            // Last first, so that the positions before each cut stay as they are.
            joinLastStep([&](QTextCursor& cursor) {
                for (auto cut = cuts.crbegin(); cut != cuts.crend(); ++cut) {
                    cursor.setPosition(int(*cut));
                    QTextCharFormat format = SeparatorMarks::insertionFormat(cursor);
                    format.setProperty(SeparatorMarks::breakProperty, int(Break::soft));
                    cursor.insertBlock(cursor.blockFormat(), format);
                }
            });
        }
    }
    m_healing = false;
}
