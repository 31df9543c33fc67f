// TextEditView: how a change of the note made elsewhere (a property, a link rewritten, a
// workflow transform, a script, the other column) reaches the view, on one of three
// paths (ChangePath), and how the view's text and the note's are known to be equal.

#include "texteditview.h"

#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>

#include "documents/markdowndocument.h"
#include "editortextview.h"

namespace {

// Whether a text begins with a front matter block's opening line.
bool opensFrontMatter(QStringView text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text = text.sliced(1);
    if (!text.startsWith(u"---"))
        return false;
    const QStringView rest = text.sliced(3);
    return rest.startsWith(u'\n') || rest.startsWith(u"\r\n") || rest.startsWith(u'\r');
}

} // namespace

bool TextEditView::viewHoldsBoundText() const
{
    return m_sync.equal && m_sync.equal->generation == m_textView->textGeneration()
        && m_sync.equal->revision == boundRevision();
}

void TextEditView::noteViewHoldsBoundText(quint64 boundRevision)
{
    m_sync.equal = TextSync::Point{m_textView->textGeneration(), boundRevision};
}

bool TextEditView::changesWaitInTurn() const
{
    if (m_sync.changesWaiting == 0 || !m_document)
        return false;
    const HeldInput* held = HeldInput::find(*m_document);
    return held && (!held->isEmpty() || held->isDraining());
}

TextEditView::ChangePath TextEditView::changePath() const
{
    // The note's text was changed elsewhere while its own still came in and input waits
    // for it, or while changes before it wait: it waits in turn behind what was given
    // before it, and the view goes on taking the text it has.
    // So also while the view still makes the edits of a change before it or a long paste
    // goes in, and when the note offers its change as edits (links a rename rewrote)
    // while its text comes in:
    // they are made once the text is all there, so that the load goes on instead of
    // being finished at once.
    if (m_document && m_textView->inputOwner() == m_document.get() && !viewHoldsBoundText()
        && ((m_textView->isLoadingText() && (HeldInput::holds(m_document.get()) || m_document->offeredEdit()))
            || m_textView->editsUnderWay() || m_textView->pasteUnderWay() || changesWaitInTurn()))
        return ChangePath::waitInTurn;
    // The view held the text from before the change, which the document offers as an edit
    // (made elsewhere, or in the other column).
    if (m_document && m_sync.equal && m_sync.equal->generation == m_textView->textGeneration()
        && m_sync.equal->revision + 1 == m_document->contentRevision()
        && (m_document->offeredEdit() || m_document->lastRangeEdit()))
        return ChangePath::takeOfferedEdit;
    return ChangePath::showAfresh;
}

void TextEditView::documentContentChanged()
{
    // A store of the pane's own finds the view holding the stored text (see
    // storeViewText). Not while the pane brings itself in line: refresh() shows the
    // text itself.
    if (m_refreshing)
        return;
    m_refreshing = true;
    switch (changePath()) {
    case ChangePath::waitInTurn: waitInTurn(); break;
    case ChangePath::takeOfferedEdit:
        if (takeOfferedEdit() || takeEditMadeElsewhere())
            break;
        // An edit the view could not take as it is: the text is shown afresh.
        [[fallthrough]];
    case ChangePath::showAfresh:
        if (showBoundText())
            restyleText();
        break;
    }
    m_refreshing = false;
}

void TextEditView::waitInTurn()
{
    // The text the change was made to: the one coming in, or, once that is in and the
    // pane had stored its last edit, the view's.
    const bool heldTheTextBefore = !m_textView->isLoadingText() && m_sync.equal
        && m_sync.equal->generation == m_textView->textGeneration() && m_sync.equal->revision + 1 == boundRevision();
    const QString base = heldTheTextBefore ? m_textView->documentText() : m_sync.waitedBase;
    const QString changed = m_document->content();
    // The change as the edits the document offers, in the coordinates of the text before
    // it, when it is offered; else the stretch in which the two texts differ. A change of
    // the document's own state that goes with the offered edits joins their step in the
    // undo history.
    QList<TextEdit> edits;
    std::shared_ptr<const MarkdownDocument::CompanionChange> companion;
    // A rename's links are no step of the history, also when they wait their turn.
    std::shared_ptr<const MarkdownDocument::LinkRewrite> linkRewrite;
    if (const std::optional<MarkdownDocument::OfferedEdit> offered = m_document->offeredEdit()) {
        qsizetype length = base.size();
        for (const TextEdit& edit : offered->edits)
            length += edit.delta();
        if (TextEdits::areOrdered(offered->edits, base.size()) && length == changed.size()) {
            edits = offered->edits;
            companion = m_document->offeredCompanion();
            linkRewrite = offered->linkRewrite;
        }
    }
    if (edits.isEmpty())
        if (std::optional<TextEdit> edit = TextEdits::difference(base, changed))
            edits.append(*std::move(edit));
    m_sync.waitedBase = changed;
    ++m_sync.changesWaiting;
    const std::shared_ptr<MarkdownDocument> document = m_document;
    const quint64 taken = m_textView->takenTexts();
    const quint64 revision = m_document->contentRevision();
    m_textView->runInTurn([pane = QPointer<TextEditView>(this), document, taken, base, edits, companion, revision,
                           linkRewrite](EditorTextView&) {
        if (!pane || pane->m_document != document)
            return;
        pane->m_sync.changesWaiting = std::max(0, pane->m_sync.changesWaiting - 1);
        if (pane->m_sync.changesWaiting == 0 && !pane->m_textView->isLoadingText())
            pane->m_sync.waitedBase = QString();
        // A view that took the note's text afresh meanwhile (shown again) took the
        // change with it.
        if (pane->m_textView->takenTexts() == taken)
            pane->bringInOutsideChange(base, edits, companion ? companion->undo : std::function<void()>(),
                                       companion ? companion->redo : std::function<void()>(), revision,
                                       linkRewrite.get());
    });
}

void TextEditView::bringInOutsideChange(const QString& base, const QList<TextEdit>& edits,
                                        const std::function<void()>& undoWith, const std::function<void()>& redoWith,
                                        quint64 revision, const MarkdownDocument::LinkRewrite* linkRewrite)
{
    // What was typed since, as one stretch of the text the change was made to.
    const TextMerge::Splice mine = TextMerge::difference(base, m_textView->documentText());
    // Nothing typed since, and nothing changed since: the view ends holding the note's
    // text, as when it takes an offered edit (the text is not read again to find that).
    if (mine.isEmpty() && m_document && m_document->contentRevision() == revision
        && TextEdits::areOrdered(edits, m_textView->documentLength())) {
        const bool holds = linkRewrite ? takeLinkRewrite(edits, *linkRewrite, revision)
                                       : takeEditsTheNoteHolds(edits, undoWith, redoWith, false, revision);
        if (!holds && showBoundText())
            restyleText();
        return;
    }
    QList<TextEdit> rebased;
    for (const TextEdit& edit : edits) {
        // A front matter block put at the top of the note stays at the top, before what
        // was typed there meanwhile.
        const TextMerge::Tie tie = edit.position == 0 && opensFrontMatter(edit.text) ? TextMerge::Tie::theirsFirst
                                                                                       : TextMerge::Tie::oursFirst;
        const TextMerge::Splice splice =
            TextMerge::rebase(mine, TextMerge::Splice{edit.position, edit.removed, edit.text}, tie);
        if (!splice.isEmpty())
            rebased.append(TextEdit{splice.position, splice.removed, splice.text});
    }
    if (rebased.isEmpty())
        return;
    // A rename's links, as on a note whose text was in: taken into the text and its
    // history, no step of it.
    if (linkRewrite && TextEdits::areOrdered(rebased, m_textView->documentLength())) {
        // The history is walked and made again meanwhile (in turns when it takes long):
        // only its outcome is stored.
        m_takingOfferedEdit = true;
        m_textView->applyEditsOutsideHistory(rebased, *linkRewrite, [pane = QPointer<TextEditView>(this)](bool) {
            if (!pane)
                return;
            pane->m_takingOfferedEdit = false;
            if (pane->storeViewText())
                emit pane->textChanged();
        });
        return;
    }
    // As on a note whose text was in: one step of the undo history, carets and
    // selections staying with their text.
    if (TextEdits::areOrdered(rebased, m_textView->documentLength())) {
        m_textView->applyEdits(rebased, undoWith, redoWith);
        // The rest is made in later turns: a change made meanwhile is made to the
        // document's text, which the view then holds.
        if (m_textView->editsUnderWay() && m_document)
            m_sync.waitedBase = m_document->content();
        return;
    }
    // Edits that met what was typed overlap once laid onto it: each is laid in on its own,
    // from the last to the first, so that the places of those before stay valid.
    for (auto edit = rebased.crbegin(); edit != rebased.crend(); ++edit)
        m_textView->applyEdit(TextRange{edit->position, edit->removed}, edit->text, undoWith, redoWith);
}

void TextEditView::heldInputDrained()
{
    // What waited in turn landed, or was let go with the rest of the note's held input
    // (the user chose its file's text): nothing is left to bring in.
    m_sync.changesWaiting = 0;
    if (!m_textView->isLoadingText())
        m_sync.waitedBase = QString();
}

bool TextEditView::takeOfferedEdit()
{
    const std::optional<MarkdownDocument::OfferedEdit> edit = m_document ? m_document->offeredEdit() : std::nullopt;
    if (!edit)
        return false;
    const std::shared_ptr<const MarkdownDocument::CompanionChange> companion = m_document->offeredCompanion();
    if (edit->linkRewrite)
        return takeLinkRewrite(edit->edits, *edit->linkRewrite, m_document->contentRevision());
    return takeEditsTheNoteHolds(edit->edits, companion ? companion->undo : std::function<void()>{},
                                 companion ? companion->redo : std::function<void()>{}, edit->continuesPrevious,
                                 m_document->contentRevision());
}

bool TextEditView::takeLinkRewrite(const QList<TextEdit>& edits, const MarkdownDocument::LinkRewrite& linkRewrite,
                                   quint64 revision)
{
    m_takingOfferedEdit = true;
    // Told here when the history is made in this turn; else once it is.
    const auto inThisTurn = std::make_shared<bool>(true);
    const auto wholeNow = std::make_shared<bool>(true);
    m_textView->applyEditsOutsideHistory(
        edits, linkRewrite, [pane = QPointer<TextEditView>(this), revision, inThisTurn, wholeNow](bool whole) {
            *wholeNow = whole;
            if (pane && !*inThisTurn)
                pane->offeredEditLanded(whole, revision);
        });
    *inThisTurn = false;
    if (!m_textView->editsUnderWay()) {
        m_takingOfferedEdit = false;
        return *wholeNow && holdsTakenEdit();
    }
    // A change made meanwhile waits in turn behind it, made to the text the edits give.
    m_sync.waitedBase = m_document->content();
    return true;
}

void TextEditView::takeHistoryLinkRewrite(const std::shared_ptr<const MarkdownDocument::LinkRewrite>& linkRewrite)
{
    if (!m_document || !linkRewrite)
        return;
    m_textView->runInTurn([pane = QPointer<TextEditView>(this), document = m_document,
                           linkRewrite](EditorTextView& view) {
        // Only a view that holds the note's text, and a history to make again.
        if (!pane || pane->m_document != document || view.isLoadingText() || !pane->viewHoldsBoundText()
            || (!view.document()->isUndoAvailable() && !view.document()->isRedoAvailable()))
            return;
        if (!pane->takeLinkRewrite({}, *linkRewrite, document->contentRevision()) && pane->showBoundText())
            pane->restyleText();
    });
}

bool TextEditView::takeEditsTheNoteHolds(const QList<TextEdit>& edits, const std::function<void()>& undoWith,
                                         const std::function<void()>& redoWith, bool continuing, quint64 revision)
{
    m_takingOfferedEdit = true;
    // Told here when the edits take one turn; else once they are all in.
    const auto inThisTurn = std::make_shared<bool>(true);
    m_textView->applyEdits(edits, undoWith, redoWith, continuing,
                           [pane = QPointer<TextEditView>(this), revision, inThisTurn](bool whole) {
                               if (pane && !*inThisTurn)
                                   pane->offeredEditLanded(whole, revision);
                           });
    *inThisTurn = false;
    if (!m_textView->editsUnderWay()) {
        m_takingOfferedEdit = false;
        return holdsTakenEdit();
    }
    // The rest is made in later turns (see EditorTextView::applyEdits); a change made
    // meanwhile waits in turn behind it, made to the text the edit gives.
    m_sync.waitedBase = m_document->content();
    return true;
}

void TextEditView::offeredEditLanded(bool whole, quint64 revision)
{
    m_takingOfferedEdit = false;
    // A text shown afresh meanwhile took the change with it; else the view could not make
    // it, and shows the note's text afresh.
    if (!m_document)
        return;
    if (!whole) {
        // After whatever let them go: a text taken afresh holds the change already.
        QTimer::singleShot(0, this, [this] {
            if (!m_textView->isLoadingText() && !m_textView->editsUnderWay() && !changesWaitInTurn()
                && showBoundText())
                restyleText();
        });
        return;
    }
    if (m_document->contentRevision() != revision) {
        // Changes made meanwhile wait in turn, and are brought in on the text it left.
        m_storedUndoSteps = m_textView->document()->availableUndoSteps();
        return;
    }
    if (m_sync.changesWaiting == 0)
        m_sync.waitedBase = QString();
    if (!holdsTakenEdit() && showBoundText())
        restyleText();
}

bool TextEditView::takeEditMadeElsewhere()
{
    const std::optional<MarkdownDocument::RangeEdit> made = m_document ? m_document->lastRangeEdit() : std::nullopt;
    if (!made)
        return false;
    m_takingOfferedEdit = true;
    if (made->move == HistoryMove::edit || !followHistoryMove(*made))
        m_textView->applyEdits({made->edit}, {}, {}, made->continuesPrevious);
    m_takingOfferedEdit = false;
    return holdsTakenEdit();
}

bool TextEditView::followHistoryMove(const MarkdownDocument::RangeEdit& made)
{
    const bool undo = made.move == HistoryMove::undo;
    QTextDocument* history = m_textView->document();
    if (undo ? !history->isUndoAvailable() : !history->isRedoAvailable())
        return false;
    const QTextCursor before = m_textView->textCursor();
    const QList<TextEdit> edits{made.edit};
    const qsizetype anchor = TextEdits::movedOffset(m_textView->toDocumentOffset(before.anchor()), edits);
    const qsizetype caret = TextEdits::movedOffset(m_textView->toDocumentOffset(before.position()), edits);
    const quint64 generation = m_textView->textGeneration();
    undo ? m_textView->undo() : m_textView->redo();
    if (m_textView->textGeneration() == generation)
        return false;
    // The step of this view's history that made the same change: the other editor's step
    // and this one's are one.
    const std::optional<EditorTextMapping::Change>& change = m_textView->lastDocumentChange();
    const std::optional<QString>& text = m_textView->lastDocumentChangeText();
    if (m_textView->textGeneration() == generation + 1 && change && change->position == made.edit.position
        && change->removed == made.edit.removed && change->added == made.edit.text.size()
        && (!text || *text == made.edit.text)) {
        m_textView->keepSelection(anchor, caret);
        return true;
    }
    // Another step: put back, and the change is taken as an edit of its own.
    undo ? m_textView->redo() : m_textView->undo();
    m_textView->keepSelection(m_textView->toDocumentOffset(before.anchor()),
                              m_textView->toDocumentOffset(before.position()));
    return false;
}

bool TextEditView::holdsTakenEdit()
{
    m_storedUndoSteps = m_textView->document()->availableUndoSteps();
    // Line breaks keep their kind in the view (see EditorTextView::applyEdits); should the
    // view's text differ all the same, it shows the document's text instead. A long text
    // is judged by its length, so that an edit costs what its stretches cost.
    if (m_textView->documentLength() != m_document->contentLength())
        return false;
    if (m_document->contentLength() < comparedWholeBelow) {
        if (m_textView->documentText() != m_document->content())
            return false;
        m_textView->adoptDocumentText(m_document->content());
    } else {
        shareBoundTextLater();
    }
    noteViewHoldsBoundText(m_document->contentRevision());
    return true;
}

void TextEditView::shareBoundTextLater()
{
    // The text is taken when the view next asks for it, not now: a document lays its
    // noted edits onto its content only when the content is read.
    m_textView->adoptDocumentTextLater([pane = QPointer<TextEditView>(this), document = m_document.get(),
                                        expected = boundRevision()]() -> std::optional<QString> {
        if (!pane || pane->m_document.get() != document || pane->boundRevision() != expected)
            return std::nullopt;
        return pane->m_document ? pane->m_document->content() : pane->m_detachedText;
    });
}

bool TextEditView::showBoundText()
{
    if (viewHoldsBoundText() || changesWaitInTurn())
        return false;
    bool replaced = false;
    const QString text = boundText();
    // A text still coming in is another one (documentText() is not all there yet). The
    // lengths come first: the view's text of a long note, edited, is put together only
    // when asked for, and a note of another length is another text without it.
    if (m_textView->isLoadingText() || m_textView->documentLength() != text.size()
        || m_textView->documentText() != text) {
        // A note shown again keeps the line break typed into it before.
        std::optional<EditorTextMapping::Break> lineBreak;
        if (m_document && m_document->typedLineBreak())
            if (const auto found = EditorTextMapping::breakAt(*m_document->typedLineBreak(), 0))
                lineBreak = found->first;
        m_textView->setDocumentText(text, lineBreak);
        // The history starts afresh: the next edit stored is a step of its own.
        m_storedUndoSteps = -1;
        noteTypedLineBreak();
        replaced = true;
        // Typing edits the content in place from now on, and the view shares it.
        if (m_document) {
            m_document->makeRoomForContentEdits();
            m_textView->adoptDocumentText(m_document->content());
        }
        m_sync.waitedBase = m_textView->isLoadingText() ? boundText() : QString();
        if (m_initialScrollY > 0)
            scheduleScrollRestore();
    }
    noteViewHoldsBoundText(boundRevision());
    return replaced;
}

void TextEditView::textLoadingChanged(bool loading)
{
    m_loadingStrip->setVisible(loading);
    if (loading) {
        showLoadProgress(m_textView->loadedShare());
        return;
    }
    if (m_sync.changesWaiting == 0)
        m_sync.waitedBase = QString();
    // The view made its own mapping of the text away from the window: it shares the
    // document's text again instead of keeping a copy.
    if (m_document && viewHoldsBoundText() && !changesWaitInTurn()) {
        m_textView->adoptDocumentText(m_document->content());
        noteTypedLineBreak();
    }
    // The offset was asked for when only the first piece was in.
    if (m_initialScrollY > 0)
        scheduleScrollRestore();
}
