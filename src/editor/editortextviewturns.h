#pragma once

// What an EditorTextView keeps of its work that goes on over several turns of the event
// loop, and of the clicks that wait for their turn meanwhile: a text coming into the
// widget in pieces (editortextviewloading.cpp), the edits of an applyEdits() call made in
// batches (editortextviewedits.cpp), and a point clicked or dropped on while typed input
// waits (editortextviewclicks.cpp). The view holds them as its own nested names.

#include <QFuture>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QTextCursor>
#include <functional>
#include <memory>

#include "documents/textedit.h"
#include "editortextmapping.h"
#include "heldfreeblocks.h"

class EditorTextView;

namespace EditorTextViewTurns {

// A text mapped on a pool thread, before its pieces reach the widget.
struct MappedText {
    EditorTextMapping mapping;
    qsizetype longestLine = 0;
};

// A text coming in pieces: its mapping until the pieces begin, and how much of it the
// widget holds.
struct PieceLoad {
    quint64 serial = 0;
    QFuture<MappedText> mapped; // taken (and no longer valid) once the pieces begin
    qsizetype given = 0; // editor units in the widget
    bool restoreScrollBarPolicy = false;
    bool wasReadOnly = false;
    bool wasUndoRedoEnabled = true;
    // While a long text comes in (see HeldFreeBlocks).
    std::shared_ptr<HeldFreeBlocks> heldFreeBlocks;
};

// The edits of an applyEdits() call, made from the last to the first: those from
// `next` on are in.
struct EditsUnderWay {
    QList<TextEdit> edits;
    qsizetype next = 0;
    bool first = true; // no batch made yet
    bool joins = false; // the first batch joins the step of the edit before
    qsizetype anchorAfter = 0;
    qsizetype caretAfter = 0;
    std::function<void()> undoWith;
    std::function<void()> redoWith;
    std::function<void(bool)> done;
    quint64 serial = 0;
};

// A point of the text clicked or dropped on while input waits, for when its turn
// comes: it stays with the text around it through the edits made before it (a
// cursor of the text then shown), or, when that text was taken afresh meanwhile
// (shown again, or another in its place), it is the viewport point then.
struct HeldPoint {
    QPointer<const EditorTextView> view;
    quint64 takenText = 0;
    // Shared, so that the view can let it move with edits again once the text that was
    // coming in is all in (see EditorTextView::m_anchorsWhileLoading).
    std::shared_ptr<QTextCursor> anchor;
    QPoint viewportPoint;
};

// A left click or drag while typed input waits waits too (see
// editortextviewclicks.cpp): the press held until its release, and what the click
// does once its turn comes.
struct HeldPress {
    HeldPoint point;
    QPoint viewportPoint;
    bool extends = false;
};

} // namespace EditorTextViewTurns
