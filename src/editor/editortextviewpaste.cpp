// EditorTextView: a long text pasted or dropped, put in over several turns of the event
// loop.
//
// QTextDocument takes a text of 20 MB in seconds (making its blocks), and the view reads
// the inserted stretch back and mends it once more: pasted in one go, such a text held the
// window for as long. A text of longPasteLength units or more goes in as a long note's
// text comes in: in pieces of whole lines, as many a turn as the turn's budget allows.
// The pieces are one edit: the first opens the step of the undo history (taking out the
// selection it replaces), each after it joins that step, so that one Undo takes the whole
// paste back and one Redo brings it back. Each piece is reported and stored in the note
// as it goes in, so that whatever follows the text (the styling, the other column) reads
// each stretch once.
//
// Until the last piece is in, what is given to any view of the note (keys, input-method
// events, clicks, commands, a save, a script's edit or save) waits in the note's queue,
// which counts as draining meanwhile, and lands in order afterwards: a save writes the
// whole paste. A change of the note made elsewhere meanwhile waits in turn behind it too
// (see TextEditView). A note left while its paste goes in takes the rest at once first.

#include "editortextview.h"

#include <QElapsedTimer>
#include <QTimer>
#include <utility>

#include "editorlog.h"
#include "heldinput.h"
#include "longpaste.h"
#include "separatormarks.h"

namespace {

// The end of a piece of `text` from `from` on: after the last line end within `length`
// units and `lines` lines, else (a line longer than a piece) after `length` units; never
// between the two halves of a surrogate pair or between CR and LF, which QTextCursor takes
// as one line break.
qsizetype pastePieceEnd(QStringView text, qsizetype from, qsizetype length, qsizetype lines);

} // namespace

bool EditorTextView::startLongPaste(const QTextCursor& at, const QString& text, std::optional<QTextCursor> moved)
{
    if (text.size() < longPasteLength)
        return false;
    // A paste is given only once what was given before it is in.
    finishPasteUnderWay();
    qCDebug(lcEditor) << "Pasting a text of" << text.size() << "units in pieces";
    m_longPaste = std::make_unique<LongPaste>();
    m_longPaste->text = text;
    m_longPaste->cursor = at;
    m_longPaste->moved = std::move(moved);
    if (document()->characterCount() + text.size() >= growingTextLength)
        m_longPaste->heldFreeBlocks = std::make_unique<HeldFreeBlocks>();
    noteTextState();
    if (!m_pasteTimer) {
        m_pasteTimer = new QTimer(this);
        m_pasteTimer->setSingleShot(true);
        m_pasteTimer->setInterval(0);
        connect(m_pasteTimer, &QTimer::timeout, this, &EditorTextView::givePastePieces);
    }
    givePastePieces();
    return true;
}

void EditorTextView::givePastePieces()
{
    // Pieces while the next one, costing about what the last one did, still ends within
    // the turn's budget (at least one a turn).
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    while (m_longPaste) {
        const qint64 before = clock.nsecsElapsed();
        givePastePiece();
        last = clock.nsecsElapsed() - before;
        if (m_longPaste && clock.nsecsElapsed() + last >= qint64(m_editTurnBudgetMs) * 1'000'000) {
            m_pasteTimer->start();
            return;
        }
    }
}

void EditorTextView::givePastePiece()
{
    LongPaste& paste = *m_longPaste;
    const qsizetype from = paste.next;
    const qsizetype to = pastePieceEnd(paste.text, from, m_loadPieceLength, m_loadPieceLines);
    paste.next = to;
    QTextCursor cursor = paste.cursor;
    if (from == 0) {
        cursor.beginEditBlock();
        if (paste.moved)
            paste.moved->removeSelectedText();
        // As QPlainTextEdit pastes plain text: the format of the text around the caret,
        // taken before the selection goes; its line breaks are the note's own.
        paste.format = SeparatorMarks::insertionFormat(cursor);
    } else {
        cursor.joinPreviousEditBlock();
    }
    const QString piece = paste.text.sliced(from, to - from);
    const QTextCharFormat format = paste.format;
    const bool last = to >= paste.text.size();
    // The last piece is reported as the end of the paste: the view takes input again, and
    // what follows the text's changes hears of it as of a paste made at once.
    if (last) {
        m_longPaste.reset();
        if (m_pasteTimer)
            m_pasteTimer->stop();
    }
    const bool giving = std::exchange(m_givingPastePiece, true);
    m_pastePieceJoins = from > 0;
    cursor.insertText(piece, format);
    cursor.endEditBlock();
    m_givingPastePiece = giving;
    if (!last) {
        if (m_longPaste)
            m_longPaste->cursor = cursor;
        return;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    noteTextState();
    // What was given meanwhile, in order.
    landHeldInput();
}

void EditorTextView::finishPasteUnderWay()
{
    // Not from within a piece: what is asked for there follows that piece.
    if (!m_longPaste || m_givingPastePiece)
        return;
    if (m_pasteTimer)
        m_pasteTimer->stop();
    while (m_longPaste)
        givePastePiece();
}

void EditorTextView::dropPasteUnderWay()
{
    if (!m_longPaste)
        return;
    if (m_pasteTimer)
        m_pasteTimer->stop();
    m_longPaste.reset();
    noteTextState();
}

namespace {

qsizetype pastePieceEnd(QStringView text, qsizetype from, qsizetype length, qsizetype lines)
{
    const qsizetype limit = std::min(from + std::max<qsizetype>(length, 1), text.size());
    if (limit >= text.size())
        return text.size();
    // After the last line end within the piece (QTextCursor takes a CR, an LF, a CR LF
    // and a paragraph separator as one), at most `lines` of them.
    qsizetype lastLineEnd = -1;
    qsizetype count = 0;
    for (qsizetype i = from; i < limit; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                if (i + 1 >= limit)
                    break; // the LF lies beyond the piece: the CR stays with it
                ++i;
            }
        } else if (c != u'\n' && c != QChar::ParagraphSeparator) {
            continue;
        }
        lastLineEnd = i + 1;
        if (++count >= lines)
            break;
    }
    if (lastLineEnd > from)
        return lastLineEnd;
    // One line longer than a piece: cut within it, but not inside a character.
    qsizetype end = limit;
    if (text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        end = end - 1 > from ? end - 1 : end + 1;
    else if (text[end - 1] == u'\r' && text[end] == u'\n')
        ++end;
    return end;
}

} // namespace
