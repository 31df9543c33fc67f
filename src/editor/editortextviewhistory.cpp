// EditorTextView: a rename's link edits taken into the text and into its undo history, as
// no step of it. QTextDocument keeps every change of its text as a step and gives no way
// to change a step; so the history is walked and made again:
// - back to the text before the first step (undo), keeping the link edits of each text
//   it passes;
// - forward through every step (redo), each read as the replacement it makes, and turned
//   into the replacement it makes of the same text with the new links;
// - back again to the text before the first step, where the new links are made (by
//   batches, as applyEdits() makes many edits) and the history is forgotten;
// - each step made again on the text with the new links (a step that changed nothing of
//   the text as a step that changes nothing), and those that were undone undone again.
// The text the history's point ends on is that text with the link edits the walk found
// in it on its way back to the point: links in lines a step touched (typed after the
// edits given were found) are rewritten with the others.
// Undo and redo then walk the user's steps over the new links, a change that went with
// a step (a template's binding) with it.
//
// A link lies within a line: the link edits of a text are those of each of its lines,
// read alone. A step changes the lines it touches and no other, so each text's link edits
// are those of the text before it with the touched lines read again: a step costs the
// lines it touches (and a pass over the list of link edits), not the text. The work goes
// on a phase at a time, for editTurnBudget() ms a turn; input waits meanwhile as it waits
// for edits under way (editsUnderWay()), and the text is not painted from one turn to the
// next (it passes through older texts).

#include "editortextview.h"

#include <QScrollBar>
#include <QTimer>
#include <QElapsedTimer>
#include <limits>
#include <utility>

#include "editorlog.h"
#include "foundation/textrules.h"
#include "historyremake.h"

namespace {

// Texts up to this long are compared whole with the text expected at the end.
constexpr qsizetype comparedWholeBelow = qsizetype(1) << 22;

// What the remake must end on, while the view holds the text of the history's point and
// remake.links are that text's link edits.
void expectAtPoint(const EditorTextView& view, HistoryRemake& remake)
{
    remake.anchorAfter = TextEdits::movedOffset(remake.anchorBefore, remake.links);
    remake.caretAfter = TextEdits::movedOffset(remake.caretBefore, remake.links);
    qsizetype length = view.documentLength();
    for (const TextEdit& edit : std::as_const(remake.links))
        length += edit.delta();
    remake.expectedLength = length;
    if (view.documentLength() < comparedWholeBelow)
        remake.expected = TextEdits::applied(view.documentText(), remake.links);
}

} // namespace

void EditorTextView::applyEditsOutsideHistory(const QList<TextEdit>& edits, const LinkEdits& editsOf,
                                              std::function<void(bool whole)> done)
{
    finishLoadingText();
    // Edits under way (another rename's history) go in first: these are made to the text
    // they give.
    finishEditsUnderWay();
    QTextDocument* history = document();
    const bool hasHistory = history->isUndoAvailable() || history->isRedoAvailable();
    if (!TextEdits::areOrdered(edits, documentLength()) || (edits.isEmpty() && (!hasHistory || !editsOf))) {
        if (done)
            done(true);
        return;
    }
    if (!hasHistory || !editsOf) {
        // No history to make again: the edits as edits, whose step is forgotten once they
        // are in (before what waited for them lands).
        applyEdits(edits, {}, {}, false, [this, done = std::move(done)](bool whole) {
            if (whole)
                forgetHistory();
            if (done)
                done(whole);
        });
        return;
    }
    auto remake = std::make_shared<HistoryRemake>();
    remake->editsOf = editsOf;
    remake->links = edits;
    remake->touchesLinks = !edits.isEmpty();
    remake->done = std::move(done);
    const QTextCursor before = textCursor();
    remake->anchorBefore = toDocumentOffset(before.anchor());
    remake->caretBefore = toDocumentOffset(before.position());
    remake->vertical = verticalScrollBar()->value();
    remake->horizontal = horizontalScrollBar()->value();
    expectAtPoint(*this, *remake);
    m_remake = std::move(remake);
    remakeHistoryInTurn();
}

void EditorTextView::forgetHistory()
{
    m_keyStep.reset();
    m_appliedStep.reset();
    document()->clearUndoRedoStacks();
}

bool EditorTextView::walkHistory(bool back, bool* changed)
{
    QTextDocument* history = document();
    const quint64 generation = m_textGeneration;
    const int before = history->availableUndoSteps();
    const bool couldGoOn = back ? history->isRedoAvailable() : history->isUndoAvailable();
    back ? history->undo() : history->redo();
    *changed = m_textGeneration != generation && m_lastDocumentChange;
    return history->availableUndoSteps() != before
        || couldGoOn != (back ? history->isRedoAvailable() : history->isUndoAvailable()) || *changed;
}

TextEdit EditorTextView::relinkLastChange()
{
    HistoryRemake& remake = *m_remake;
    const EditorTextMapping::Change& change = *m_lastDocumentChange;
    const qsizetype length = documentLength();
    // The lines the change touched, in the text now: from the line break before it to the
    // one at or after its end, read in growing stretches.
    const auto [start, end] = *TextRules::linesAround(
        change.position, change.position + change.added, length,
        [this](qsizetype from, qsizetype count) { return documentTextSlice(from, from + count); });
    const qsizetype delta = change.added - change.removed;
    const qsizetype endBefore = end - delta;
    // The link edits of the lines before, and their place in the text with the new links.
    QList<TextEdit>& links = remake.links;
    const auto firstAt = [&links](qsizetype position) {
        return std::lower_bound(links.begin(), links.end(), position,
                                [](const TextEdit& edit, qsizetype at) { return edit.position < at; })
            - links.begin();
    };
    const qsizetype first = firstAt(start);
    const qsizetype last = firstAt(endBefore);
    qsizetype linkedStart = start;
    for (qsizetype i = 0; i < first; ++i)
        linkedStart += links[i].delta();
    qsizetype linkedLength = endBefore - start;
    for (qsizetype i = first; i < last; ++i)
        linkedLength += links[i].delta();
    // Those of the lines now, in their place; the link edits after them move with the change.
    const QString lines = documentTextSlice(start, end);
    QList<TextEdit> local = remake.editsOf(lines);
    remake.touchesLinks = remake.touchesLinks || !local.isEmpty() || last > first;
    const QString linked = local.isEmpty() ? lines : TextEdits::applied(lines, local);
    for (TextEdit& edit : local)
        edit.position += start;
    for (qsizetype i = last; i < links.size(); ++i)
        links[i].position += delta;
    links.remove(first, last - first);
    links.insert(first, local.size(), TextEdit{});
    std::move(local.begin(), local.end(), links.begin() + first);
    return TextEdit{linkedStart, linkedLength, linked};
}

void EditorTextView::remakeHistoryInTurn()
{
    if (!m_remake)
        return;
    if (m_remakeTimer)
        m_remakeTimer->stop();
    const std::shared_ptr<HistoryRemake> remake = m_remake;
    if (remake->rewriting)
        return; // the batches of the new links go on in their own turns
    QTextDocument* history = document();
    QElapsedTimer clock;
    clock.start();
    using Phase = HistoryRemake::Phase;
    // Nothing of the walk asks for suggestions, mends the text (undo and redo give it back
    // in shape) or reaches the note: the pane takes the outcome as one change.
    const bool applying = std::exchange(m_applyingEdit, true);
    const bool restoring = std::exchange(m_restoring, true);
    bool failed = false;
    // At least one step a turn, whatever the budget.
    bool worked = false;
    const auto turnIsOver = [&] { return std::exchange(worked, true) && clock.elapsed() >= m_editTurnBudgetMs; };
    while (!failed && m_remake == remake && !remake->rewriting && !turnIsOver()) {
        bool changed = false;
        if (remake->phase == Phase::back) {
            if (!history->isUndoAvailable()) {
                remake->phase = Phase::read;
                remake->firstLinks = remake->links;
                if (remake->stepsDone == 0)
                    expectAtPoint(*this, *remake);
                continue;
            }
            if (!walkHistory(true, &changed)) {
                failed = true;
                break;
            }
            ++remake->stepsDone;
            if (changed)
                relinkLastChange();
        } else if (remake->phase == Phase::read) {
            if (!history->isRedoAvailable()) {
                // No text of the history holds a link the rename rewrites: it stays as it
                // is, back at its point.
                remake->phase = remake->touchesLinks ? Phase::rewind : Phase::restore;
                remake->walked = 0;
                continue;
            }
            std::vector<CompanionSteps::Change> companions;
            m_companionSteps->redone = &companions;
            const bool moved = walkHistory(false, &changed);
            m_companionSteps->redone = nullptr;
            if (!moved) {
                failed = true;
                break;
            }
            remake->steps.append(HistoryRemake::Step{changed ? std::optional(relinkLastChange()) : std::nullopt,
                                                     std::move(companions)});
            // Back at the history's point: the lines its steps touched read again.
            if (remake->steps.size() == remake->stepsDone)
                expectAtPoint(*this, *remake);
        } else if (remake->phase == Phase::restore) {
            if (remake->walked == remake->steps.size() - remake->stepsDone)
                break;
            if (!walkHistory(true, &changed)) {
                failed = true;
                break;
            }
            ++remake->walked;
            continue;
        } else if (remake->phase == Phase::rewind) {
            if (!history->isUndoAvailable()) {
                failed = remake->walked != remake->steps.size();
                remake->phase = Phase::rewrite;
                continue;
            }
            if (!walkHistory(true, &changed)) {
                failed = true;
                break;
            }
            ++remake->walked;
        } else if (remake->phase == Phase::rewrite) {
            // The new links in the text before the first step, as one step that is then
            // forgotten with the rest of the history; their batches start a turn of their
            // own, as they take its budget.
            if (clock.elapsed() > 1)
                break;
            remake->phase = Phase::replay;
            remake->walked = 0;
            m_restoring = restoring;
            remake->rewriting = true;
            applyEdits(remake->firstLinks, {}, {}, false, [this, remake](bool whole) {
                if (m_remake != remake)
                    return;
                remake->rewriting = false;
                if (!whole) {
                    endRemake(false);
                    return;
                }
                forgetHistory();
                remakeHistoryNextTurn();
            });
            m_restoring = true;
            m_applyingEdit = true;
        } else if (remake->phase == Phase::replay) {
            if (remake->walked == remake->steps.size()) {
                remake->phase = Phase::undoAgain;
                remake->walked = 0;
                continue;
            }
            const qsizetype index = remake->walked++;
            HistoryRemake::Step& step = remake->steps[index];
            // The step made again: what it changes in the text with the new links, cut to
            // the stretch that changes.
            std::optional<TextEdit> made;
            if (step.edit) {
                const TextEdit& whole = *step.edit;
                if (whole.position + whole.removed > documentLength()) {
                    failed = true;
                    break;
                }
                const QString now = documentTextSlice(whole.position, whole.position + whole.removed);
                made = TextEdits::difference(now, whole.text);
                if (made)
                    made->position += whole.position;
            }
            std::function<void()> undoWith;
            std::function<void()> redoWith;
            if (!step.companions.empty()) {
                undoWith = [changes = step.companions] {
                    for (auto change = changes.rbegin(); change != changes.rend(); ++change)
                        if (change->first)
                            change->first();
                };
                redoWith = [changes = step.companions] {
                    for (const CompanionSteps::Change& change : changes)
                        if (change.second)
                            change.second();
                };
            }
            m_restoring = restoring;
            if (made) {
                applyEdits({*made}, undoWith, redoWith);
            } else {
                // A step that changes nothing of the text stays a step of its own (with
                // the change that went with it, if any).
                document()->appendUndoItem(new CompanionUndoItem(undoWith, redoWith, m_companionSteps));
            }
            m_restoring = true;
            // The change that goes with the step stands as the step left it (the walk back
            // undid it).
            if (redoWith)
                redoWith();
            m_applyingEdit = true;
            m_appliedStep.reset();
            m_keyStep.reset();
            if (index >= remake->stepsDone)
                ++remake->replayedUndone;
        } else { // undoAgain
            if (remake->walked == remake->replayedUndone)
                break;
            ++remake->walked;
            history->undo();
        }
        if (remake->phase == Phase::undoAgain && remake->walked == remake->replayedUndone)
            break;
    }
    m_restoring = restoring;
    m_applyingEdit = applying;
    if (m_remake != remake)
        return;
    const bool finished = (remake->phase == Phase::undoAgain && remake->walked == remake->replayedUndone)
        || (remake->phase == Phase::restore && remake->walked == remake->steps.size() - remake->stepsDone);
    if (failed || finished) {
        endRemake(!failed);
        return;
    }
    // The rest in the next turn (the batches of the new links go on in theirs, and tell
    // when they end); the text the walk passes through is not painted meanwhile.
    if (!remake->inTurns) {
        remake->inTurns = true;
        remake->paintingHeld = viewport()->updatesEnabled();
        if (remake->paintingHeld)
            viewport()->setUpdatesEnabled(false);
    }
    if (remake->rewriting)
        return;
    remakeHistoryNextTurn();
}

void EditorTextView::remakeHistoryNextTurn()
{
    if (!m_remakeTimer) {
        m_remakeTimer = new QTimer(this);
        m_remakeTimer->setSingleShot(true);
        m_remakeTimer->setInterval(0);
        connect(m_remakeTimer, &QTimer::timeout, this, &EditorTextView::remakeHistoryInTurn);
    }
    m_remakeTimer->start();
}

void EditorTextView::endRemake(bool whole)
{
    const std::shared_ptr<HistoryRemake> remake = std::exchange(m_remake, nullptr);
    if (m_remakeTimer)
        m_remakeTimer->stop();
    QTextDocument* history = document();
    const bool holds = whole && documentLength() == remake->expectedLength
        && (!remake->expected || documentText() == *remake->expected);
    if (!holds) {
        qCWarning(lcEditor) << "The undo history could not be made again over a rename's links: it starts afresh";
        // The text with the new links all the same, and no step that could take them back.
        if (remake->expected) {
            if (const std::optional<TextEdit> rest = TextEdits::difference(documentText(), *remake->expected))
                applyEdits({*rest});
        }
        m_keyStep.reset();
        m_appliedStep.reset();
        history->clearUndoRedoStacks();
    }
    keepSelection(remake->anchorAfter, remake->caretAfter);
    verticalScrollBar()->setValue(remake->vertical);
    horizontalScrollBar()->setValue(remake->horizontal);
    if (remake->paintingHeld) {
        viewport()->setUpdatesEnabled(true);
        viewport()->update();
    }
    // A long text that did not end as expected is not known to hold the note's text: its
    // owner shows that afresh.
    if (remake->done)
        remake->done(holds || remake->expected);
    // What was typed or given while the history was made again, in order.
    if (remake->inTurns)
        landHeldInput();
}
