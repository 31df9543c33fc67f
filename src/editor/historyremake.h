#pragma once

// The pieces of EditorTextView's undo history that outlive a step: a change made with an
// edit (a template's binding), undone and redone with it, and the state of a history
// being made again over a rename's links (see editortextviewhistory.cpp).

#include <QAbstractUndoItem>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "documents/textedit.h"

// The steps of a view's history that carry a change made with their edit (applyEdits()'s
// undoWith and redoWith).
struct CompanionSteps {
    using Change = std::pair<std::function<void()>, std::function<void()>>; // undo, redo
    // How many such steps QTextDocument holds.
    int count = 0;
    // While set, the changes of the steps redone, in the order they ran.
    std::vector<Change>* redone = nullptr;
};

// A change outside the text that is undone and redone with an edit of it.
class CompanionUndoItem : public QAbstractUndoItem {
public:
    CompanionUndoItem(std::function<void()> undo, std::function<void()> redo, std::shared_ptr<CompanionSteps> steps)
        : m_undo(std::move(undo))
        , m_redo(std::move(redo))
        , m_steps(std::move(steps))
    {
        ++m_steps->count;
    }
    ~CompanionUndoItem() override { --m_steps->count; }
    void undo() override
    {
        if (m_undo)
            m_undo();
    }
    void redo() override
    {
        if (m_steps->redone)
            m_steps->redone->push_back({m_undo, m_redo});
        if (m_redo)
            m_redo();
    }

private:
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    std::shared_ptr<CompanionSteps> m_steps;
};

// A history being made again over a rename's links, a phase at a time, over as many
// turns as it takes (see EditorTextView::applyEditsOutsideHistory).
struct HistoryRemake {
    enum class Phase {
        back, // undoing the steps done, to the text before the first step
        read, // redoing every step, each read as the replacement it makes
        restore, // undoing the steps that were undone (when no text held a link to rewrite)
        rewind, // undoing them all again
        rewrite, // the new links made in the text before the first step (by batches)
        replay, // each step made again over the new links
        undoAgain, // those that were undone undone again
    };
    Phase phase = Phase::back;
    std::function<QList<TextEdit>(QStringView text)> editsOf;
    // The link edits of the text the widget holds, ascending.
    QList<TextEdit> links;
    // Those of the text before the first step.
    QList<TextEdit> firstLinks;
    // Each step as a replacement of the text before it with the new links (whole lines,
    // cut to what changes when it is made); none for a step that changed nothing of the
    // text (formats only, or a stretch typed over with itself), which is made again as a
    // step that changes nothing, so that undo and redo still walk the user's steps one
    // by one.
    struct Step {
        std::optional<TextEdit> edit;
        std::vector<CompanionSteps::Change> companions;
    };
    QList<Step> steps;
    qsizetype stepsDone = 0; // the steps before the history's point
    qsizetype walked = 0; // within the phase
    qsizetype replayedUndone = 0;
    bool rewriting = false; // the batches of the rewrite phase are under way
    bool touchesLinks = false; // a text the walk passed held a link edit
    bool inTurns = false;
    bool paintingHeld = false;
    // The selection in the text at the history's point, and where it belongs once the
    // new links are in.
    qsizetype anchorBefore = 0;
    qsizetype caretBefore = 0;
    qsizetype anchorAfter = 0;
    qsizetype caretAfter = 0;
    int vertical = 0;
    int horizontal = 0;
    // The text the history's point must hold at the end (short texts), else its length:
    // that text with the link edits the walk finds in it when it passes the point again
    // (a link typed after the edits given were found, and before they came, is rewritten
    // with the others).
    std::optional<QString> expected;
    qsizetype expectedLength = 0;
    std::function<void(bool whole)> done;
};
