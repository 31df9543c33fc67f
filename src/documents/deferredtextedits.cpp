/*
 * Keeps a list of pending replacements and works out the text they lead to, either writing it or
 * only reading through it. An edit's position counts in the text the edits before it leave, so
 * their order must be kept. piecesOf() turns the list into stretches of the old text and of the
 * edits' texts, which applyTo(), slice() and forEachStretch() walk. These need the same text the
 * edits were noted for, as the edits hold only positions in it.
 */
#include "deferredtextedits.h"

#include <algorithm>
#include <utility>

#include "foundation/textsplice.h"

void DeferredTextEdits::add(qsizetype position, qsizetype removed, QStringView text)
{
    if (!m_edits.isEmpty()) {
        Edit& last = m_edits.last();
        const qsizetype lastEnd = last.position + last.text.size();
        // The joined text's length, whichever way the edit joins.
        const qsizetype joined = std::max<qsizetype>(position - last.position, 0) + text.size();
        // After {5, 0, "ab"}, add(7, 1, "c") gives {5, 1, "abc"}: the removed unit lies behind the
        // inserted text and so belongs to the old text, which is why it adds to last.removed.
        if (position == lastEnd && joined <= longestJoinedText) {
            // Typing on after the last edit: the two replace one stretch of the text.
            last.removed += removed;
            last.text.append(text);
            return;
        }
        // Here the removed units all came from the last edit, so last.removed stays as it is:
        // after {5, 0, "ab"}, add(6, 1, "") leaves {5, 0, "a"}. An edit that starts before
        // last.position also takes old text and is noted on its own.
        if (position >= last.position && position + removed == lastEnd && joined <= longestJoinedText) {
            // Taking back the end of what the last edit put in (a backspace, say).
            last.text.truncate(position - last.position);
            last.text.append(text);
            return;
        }
    }
    m_edits.append(Edit{position, removed, text.toString()});
}

void DeferredTextEdits::applyTo(QString& text)
{
    if (m_edits.isEmpty())
        return;
    // Replacing in place pays only when nobody shares the buffer; a shared one would first be
    // copied whole.
    if (m_edits.size() <= 2 && text.isDetached()) {
        for (const Edit& edit : std::as_const(m_edits))
            TextSplice::replace(text, edit.position, edit.removed, edit.text);
        m_edits.clear();
        return;
    }
    // More edits, or a text someone else holds too: built anew in one pass.
    const std::vector<Piece> pieces = piecesOf(text.size());
    qsizetype length = 0;
    for (const Piece& piece : pieces)
        length += piece.length;
    // The buffer starts uninitialised; the lengths of the pieces add up to exactly its size, so
    // the loop below fills every unit.
    QString result(length, Qt::Uninitialized);
    QChar* out = result.data();
    for (const Piece& piece : pieces) {
        const QChar* from = piece.source < 0 ? text.constData() : m_edits.at(piece.source).text.constData();
        out = std::copy_n(from + piece.start, piece.length, out);
    }
    // The pieces refer to the old text and to the edits by index, so both may go only now that the
    // copying is done.
    text = std::move(result);
    m_edits.clear();
}

QString DeferredTextEdits::head(const QString& text, qsizetype length) const
{
    return slice(text, 0, length);
}

QString DeferredTextEdits::slice(const QString& text, qsizetype from, qsizetype length) const
{
    QString result;
    if (from < 0 || length <= 0)
        return result;
    if (m_edits.isEmpty())
        return text.mid(from, length);
    qsizetype at = 0; // where the piece starts in the edited text
    for (const Piece& piece : piecesOf(text.size())) {
        if (result.size() >= length)
            break;
        const qsizetype pieceEnd = at + piece.length;
        // Pieces that end at or before `from` are passed over, so skip stays below the piece's
        // length. With "ab", "XY" and "def", slice(text, 3, 3) skips the first, takes "Y" from the
        // second and "de" from the third.
        if (pieceEnd > from) {
            const QString& source = piece.source < 0 ? text : m_edits.at(piece.source).text;
            const qsizetype skip = std::max<qsizetype>(from - at, 0);
            result.append(QStringView(source).sliced(piece.start + skip,
                                                     std::min(piece.length - skip, length - result.size())));
        }
        at = pieceEnd;
    }
    return result;
}

bool DeferredTextEdits::forEachStretch(const QString& text, const std::function<bool(QStringView)>& visit) const
{
    if (m_edits.isEmpty())
        return text.isEmpty() || visit(text);
    for (const Piece& piece : piecesOf(text.size())) {
        const QString& from = piece.source < 0 ? text : m_edits.at(piece.source).text;
        // The view borrows from `text` or from a noted edit, so a visitor that keeps the
        // characters must copy them.
        if (!visit(QStringView(from).sliced(piece.start, piece.length)))
            return false;
    }
    return true;
}

std::vector<DeferredTextEdits::Piece> DeferredTextEdits::piecesOf(qsizetype textLength) const
{
    std::vector<Piece> pieces;
    pieces.reserve(size_t(m_edits.size()) * 2 + 1);
    if (textLength > 0)
        pieces.push_back(Piece{-1, 0, textLength});
    // The index of the piece that starts at `offset` of the text the pieces make,
    // splitting the piece that holds it.
    const auto splitAt = [&pieces](qsizetype offset) -> size_t {
        qsizetype at = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (offset == at)
                return i;
            // The offset lies strictly inside the piece here, so both halves are non-empty. The
            // tail keeps its source, so an earlier edit's text can be split like the old text.
            if (offset < at + pieces[i].length) {
                const qsizetype head = offset - at;
                const Piece tail{pieces[i].source, pieces[i].start + head, pieces[i].length - head};
                pieces[i].length = head;
                pieces.insert(pieces.begin() + qsizetype(i) + 1, tail);
                return i + 1;
            }
            at += pieces[i].length;
        }
        return pieces.size();
    };
    // For a text of 6 units and the edit {2, 1, "XY"}, the piece {-1, 0, 6} is split at 2 and 3,
    // the middle unit is erased, and {-1, 0, 2}, {0, 0, 2}, {-1, 3, 3} remain.
    for (qsizetype e = 0; e < m_edits.size(); ++e) {
        const Edit& edit = m_edits.at(e);
        const size_t first = splitAt(edit.position);
        // The end is split second because that inserts only behind `first`, which stays valid.
        // With nothing removed both indexes are equal and erase() takes nothing.
        const size_t end = splitAt(edit.position + edit.removed);
        pieces.erase(pieces.begin() + qsizetype(first), pieces.begin() + qsizetype(end));
        if (!edit.text.isEmpty())
            pieces.insert(pieces.begin() + qsizetype(first), Piece{e, 0, edit.text.size()});
    }
    return pieces;
}
