// EditorTextView: edits made elsewhere (links a rename rewrote, a script's edit, the
// other column's typing, a change that waited in turn), laid into the widget's text as
// one step of its undo history.
//
// QTextDocument makes an edit in a few microseconds, but a rename can rewrite tens of
// thousands of links in a long note: made in one go, they held the window for seconds.
// The edits are made in batches, from the last in the text to the first, each batch an
// edit block of its own joined to the step, so that the mapping, the mending and the
// styling read each batch's stretch once (never more than batchSpan units) and not the
// whole text between the first edit and the last. Once a turn of the event loop has
// spent editTurnBudgetMs on them, the rest goes on in the next turn; until the last
// batch is in (editsUnderWay()), what is typed or given meanwhile waits as it waits for a
// text coming in, and lands in order afterwards.

#include "editortextview.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <utility>

#include "historyremake.h"
#include "separatormarks.h"

void EditorTextView::applyEdit(TextRange range, const QString& text, std::function<void()> undoWith,
                               std::function<void()> redoWith, bool continuing)
{
    finishLoadingText();
    const TextRange target = range.clampedTo(documentLength());
    applyEdits({TextEdit{target.location, target.length, text}}, std::move(undoWith), std::move(redoWith), continuing);
}

void EditorTextView::applyEdits(const QList<TextEdit>& edits, std::function<void()> undoWith,
                                std::function<void()> redoWith, bool continuing, std::function<void(bool)> done)
{
    finishLoadingText();
    if (edits.isEmpty()) {
        if (done)
            done(true);
        return;
    }
    EditsUnderWay work;
    work.edits = edits;
    work.next = edits.size();
    // Where the selection's ends belong once the edits are made, in the text around them.
    const QTextCursor before = textCursor();
    work.anchorAfter = TextEdits::movedOffset(toDocumentOffset(before.anchor()), edits);
    work.caretAfter = TextEdits::movedOffset(toDocumentOffset(before.position()), edits);
    work.joins = continuing && m_appliedStep && m_appliedStep->undoSteps == document()->availableUndoSteps()
        && m_appliedStep->generation == m_textGeneration && !document()->isRedoAvailable();
    work.undoWith = std::move(undoWith);
    work.redoWith = std::move(redoWith);
    work.done = std::move(done);
    work.serial = ++m_editsSerial;
    // Edits asked for while a batch of others is being made (by whoever hears of that
    // batch) are made at once, within it.
    std::optional<EditsUnderWay> outer = std::exchange(m_editsUnderWay, std::move(work));
    if (!outer) {
        makeEditsInTurn();
        return;
    }
    const int budget = std::exchange(m_editTurnBudgetMs, std::numeric_limits<int>::max());
    makeEditsInTurn();
    m_editTurnBudgetMs = budget;
    m_editsUnderWay = std::move(outer);
}

bool EditorTextView::editsUnderWay() const
{
    return (m_editsUnderWay && m_editsUnderWay->next > 0) || m_remake;
}

void EditorTextView::makeEditsInTurn()
{
    if (!m_editsUnderWay)
        return;
    QElapsedTimer clock;
    clock.start();
    const quint64 serial = m_editsUnderWay->serial;
    // Not the first turn: input was held meanwhile.
    const bool inTurns = !m_editsUnderWay->first;
    while (m_editsUnderWay && m_editsUnderWay->serial == serial && m_editsUnderWay->next > 0) {
        makeEditBatch();
        if (m_editsUnderWay && m_editsUnderWay->next > 0 && clock.elapsed() >= m_editTurnBudgetMs) {
            if (!m_editsTimer) {
                m_editsTimer = new QTimer(this);
                m_editsTimer->setSingleShot(true);
                m_editsTimer->setInterval(0);
                connect(m_editsTimer, &QTimer::timeout, this, &EditorTextView::makeEditsInTurn);
            }
            m_editsTimer->start();
            return;
        }
    }
    if (!m_editsUnderWay || m_editsUnderWay->serial != serial)
        return;
    EditsUnderWay work = *std::exchange(m_editsUnderWay, std::nullopt);
    m_appliedStep = AppliedStep{document()->availableUndoSteps(), m_textGeneration};
    // QTextDocument moves a cursor at the start of a replaced stretch past the new text;
    // it stays before it here.
    keepSelection(work.anchorAfter, work.caretAfter);
    if (work.done)
        work.done(true);
    // What was typed or given while the edits went on, in order.
    if (inTurns)
        landHeldInput();
}

void EditorTextView::makeEditBatch()
{
    EditsUnderWay& work = *m_editsUnderWay;
    using Break = EditorTextMapping::Break;
    // Every line break of the document's form, CR LF as one, is one block separator of
    // the editor's, which keeps the break it stands for: those of another kind than the
    // note's common one are marked (see SeparatorMarks).
    const Break common = m_mapping.newLineBreak();
    // The last edits still to make, back to the first whose stretch would widen the
    // batch's beyond batchSpan units, and at most batchEdits of them: the offsets of the
    // edits before them stay as they were.
    const qsizetype last = work.next - 1;
    const qsizetype end = work.edits.at(last).position + work.edits.at(last).removed;
    qsizetype first = last;
    while (first > 0 && last - first + 1 < batchEdits && end - work.edits.at(first - 1).position <= batchSpan)
        --first;
    work.next = first;
    const bool firstBatch = std::exchange(work.first, false);
    QTextCursor cursor(document());
    if (firstBatch && !work.joins)
        cursor.beginEditBlock();
    else
        cursor.joinPreviousEditBlock();
    const bool applying = std::exchange(m_applyingEdit, true);
    for (qsizetype index = last; index >= first; --index) {
        const TextEdit& edit = work.edits.at(index);
        const TextRange target = TextRange{edit.position, edit.removed}.clampedTo(documentLength());
        QString editorText;
        editorText.reserve(edit.text.size());
        QList<std::pair<qsizetype, Break>> marked; // offsets in editorText
        for (qsizetype i = 0; i < edit.text.size(); ++i) {
            const std::optional<std::pair<Break, qsizetype>> lineBreak = EditorTextMapping::breakAt(edit.text, i);
            if (!lineBreak) {
                editorText += edit.text[i];
                continue;
            }
            if (lineBreak->first != common)
                marked.append({editorText.size(), lineBreak->first});
            editorText += EditorTextMapping::blockSeparator;
            i += lineBreak->second - 1;
        }
        // The mapping hears of the block's edits once it closes: positions are those of
        // the text before the block, which the edits after this one left as they were.
        cursor.setPosition(toEditorPosition(target.location));
        cursor.setPosition(toEditorPosition(target.location + target.length), QTextCursor::KeepAnchor);
        const int start = cursor.selectionStart();
        if (editorText.isEmpty())
            cursor.removeSelectedText();
        else
            cursor.insertText(editorText, SeparatorMarks::insertionFormat(cursor));
        for (const auto& [offset, lineBreak] : std::as_const(marked))
            SeparatorMarks::setBreak(cursor, start + offset, lineBreak, common);
    }
    if (first == 0 && (work.undoWith || work.redoWith))
        document()->appendUndoItem(new CompanionUndoItem(std::move(work.undoWith), std::move(work.redoWith), m_companionSteps));
    // The block's close reports the batch (and may end the view's text, or the work).
    cursor.endEditBlock();
    m_applyingEdit = applying;
}

void EditorTextView::finishEditsUnderWay()
{
    // Not from within a batch: the edits made from there are that batch's own.
    if (!editsUnderWay() || m_applyingEdit)
        return;
    if (m_editsTimer)
        m_editsTimer->stop();
    const int budget = std::exchange(m_editTurnBudgetMs, std::numeric_limits<int>::max());
    // A history made again over new links makes its batches of them on the way.
    while (editsUnderWay()) {
        if (m_editsUnderWay)
            makeEditsInTurn();
        else
            remakeHistoryInTurn();
    }
    m_editTurnBudgetMs = budget;
}

void EditorTextView::dropEditsUnderWay()
{
    if (m_remake) {
        // A new text takes the place of the one whose history was being made again: that
        // history goes with it.
        if (m_remakeTimer)
            m_remakeTimer->stop();
        std::shared_ptr<HistoryRemake> remake = std::exchange(m_remake, nullptr);
        m_companionSteps->redone = nullptr;
        if (remake->paintingHeld)
            viewport()->setUpdatesEnabled(true);
        if (remake->done)
            remake->done(false);
    }
    if (!m_editsUnderWay)
        return;
    if (m_editsTimer)
        m_editsTimer->stop();
    EditsUnderWay work = *std::exchange(m_editsUnderWay, std::nullopt);
    if (work.done)
        work.done(false);
}

void EditorTextView::keepSelection(qsizetype anchor, qsizetype caret)
{
    const QTextCursor now = textCursor();
    if (toDocumentOffset(now.anchor()) == anchor && toDocumentOffset(now.position()) == caret)
        return;
    QTextCursor placed(document());
    placed.setPosition(toEditorPosition(anchor));
    placed.setPosition(toEditorPosition(caret), QTextCursor::KeepAnchor);
    // Put back without scrolling: the change was made elsewhere.
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    setTextCursor(placed);
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}
