/*
 * Keeps the status strip and the toolbar in step with one editor and one document. follow drops
 * the connections of the former pair, makes those of the new one and starts both counts. After
 * that an edit only starts the two rest timers; when they run out, words go through the document's
 * analyser and links through a text job, and the figures come back in refreshWords and
 * showLinkCount. refreshNow takes the direct way and counts before it returns. The document is
 * held weakly, so each step locks it again and shows empty figures when it is gone.
 */
#include "activecolumnstatus.h"

#include "contentview.h"
#include "documentlinks.h"
#include "documents/documentanalyzer.h"
#include "documents/documenttextjob.h"
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "editorstatusstrip.h"
#include "foundation/resttimer.h"
#include "inspectorcolumn.h"
#include "splitviewcontroller.h"
#include "toolbarsecondtier.h"
#include "windowtoolbar.h"
#include "workspace/workspaceviewmodel.h"

#include <QTextDocument>
#include <QTimer>

ActiveColumnStatus::ActiveColumnStatus(ContentView& view)
    : QObject(&view)
    , m_view(view)
{
    // Started again by every change of the document, several with every key.
    m_words = new RestTimer(wordCountRestMilliseconds, this);
    connect(m_words, &RestTimer::timeout, this, &ActiveColumnStatus::countWordsAway);
    m_links = new RestTimer(linkCountRestMilliseconds, this);
    connect(m_links, &RestTimer::timeout, this, &ActiveColumnStatus::countLinksAway);
    m_linkJob = new DocumentTextJob(this);

    connect(view.inspectorColumn(), &InspectorColumn::activeColumnDocumentChanged, this, &ActiveColumnStatus::follow);
    connect(view.splitView(), &SplitViewController::changed, this, &ActiveColumnStatus::follow);
    connect(view.viewModel(), &WorkspaceViewModel::documentChanged, this, &ActiveColumnStatus::follow);
    // Binds at once, so that the strip has figures before any of the signals above arrives.
    follow();
}

void ActiveColumnStatus::follow()
{
    TextEditView* editor = m_view.activeEditor();
    const std::shared_ptr<MarkdownDocument> document = m_view.inspectorColumn()->activeColumnDocument();
    // m_bound lets the first call through even with no editor and no document: null would equal
    // null, and the strip would never be given its caret of 1, 1 and its zero counts.
    if (m_bound && editor == m_editor && document == m_document.lock())
        return;
    m_bound = true;
    // The old connections go before new ones are made, or the editor of the column just left would
    // still move the caret display.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    disconnect(m_analysed);
    // A link count begun for the former document must not report under the new one, since
    // showLinkCount files its result under whichever document is followed by then.
    m_linkJob->cancel();
    m_editor = editor;
    m_document = document;
    if (document)
        m_analysed = connect(&DocumentAnalyzer::of(*document), &DocumentAnalyzer::analysed, this,
                             &ActiveColumnStatus::refreshWords);

    EditorStatusStrip* strip = m_view.statusStrip();
    const auto rested = [this] {
        m_words->start();
        m_links->start();
    };
    if (editor) {
        m_connections << connect(editor, &TextEditView::cursorChanged, strip, &EditorStatusStrip::setCursor);
        if (ToolbarSecondTier* tier = m_view.toolbar() ? m_view.toolbar()->secondTier() : nullptr) {
            m_connections << connect(editor, &TextEditView::findStateChanged, tier,
                                     [tier](const FindPaneState& state) { tier->setFindActive(state.visible); });
            // The signal tells only of later changes, so the present state is set by hand.
            tier->setFindActive(editor->findState().visible);
        }
        // Undo and Redo follow the history of the editor they reach, through saves too.
        if (WindowToolbar* toolbar = m_view.toolbar()) {
            QTextDocument* history = editor->textView()->document();
            // Each signal carries the state of one direction only, so both are read from the
            // history itself. The history is also the sender, so the captured pointer is not used
            // after it is gone.
            const auto showHistory = [toolbar, history] {
                toolbar->setEditorHistory(history->isUndoAvailable(), history->isRedoAvailable());
            };
            m_connections << connect(history, &QTextDocument::undoAvailable, toolbar, showHistory);
            m_connections << connect(history, &QTextDocument::redoAvailable, toolbar, showHistory);
            showHistory();
        }
    }
    if (document) {
        // Typing, and every other change of the document (a reload, its mode, a property,
        // a workflow sheet).
        m_connections << connect(document.get(), &MarkdownDocument::changed, this, rested);
        strip->setCursor(document->cursorRow(), document->cursorColumn());
    } else {
        strip->setCursor(1, 1);
    }
    // Figures already known for the text are shown at once; the rest is counted on a
    // pool thread (a long document just opened does not hold the window up).
    if (document && !DocumentAnalyzer::of(*document).isCurrent()) {
        // The id and the JSON flag are at hand without working through the text. The template mode
        // is the last one worked out, and stays until refreshWords replaces it.
        strip->setWorkspaceDocument(document->id(), document->mode() == DocumentMode::json, m_templateMode);
        countWordsAway();
    } else {
        // Also the way for no document: the strip then gets zero words, no id and no template
        // mode.
        refreshWords();
    }
    countLinksAway();
}

// Counts on the calling thread, through the whole text if need be. Both halves stop their own rest
// timer, so no second count of the same text follows.
void ActiveColumnStatus::refreshNow()
{
    refreshWords();
    refreshLinks();
}

void ActiveColumnStatus::refreshWords()
{
    m_words->stop();
    const std::shared_ptr<MarkdownDocument> document = m_document.lock();
    EditorStatusStrip* strip = m_view.statusStrip();
    strip->setWordCount(document ? document->documentStatsCore().words : 0);
    std::optional<QString> templateMode;
    if (document) {
        // Comes before the snapshot is read, so that the label taken from it is up to date.
        document->refreshTemplateSidebarIfNeeded();
        if (const auto snapshot = document->templateSidebarSnapshot())
            templateMode = snapshot->modeLabel;
    }
    strip->setWorkspaceDocument(document ? std::optional(document->id()) : std::nullopt,
                                document && document->mode() == DocumentMode::json, templateMode);
    // Kept for follow, which shows it while a newly bound document is still being analysed.
    m_templateMode = templateMode;
}

// A running rest timer counts as well: between an edit and the end of its rest the strip's figures
// are already out of date, though no job has begun.
bool ActiveColumnStatus::isCounting() const
{
    const std::shared_ptr<MarkdownDocument> document = m_document.lock();
    return m_words->isActive() || m_links->isActive() || m_linkJob->isBusy()
        || (document && DocumentAnalyzer::of(*document).isBusy());
}

void ActiveColumnStatus::countWordsAway()
{
    // The analyser announces the fresh figures (refreshWords), which then come from the
    // document's caches.
    if (const std::shared_ptr<MarkdownDocument> document = m_document.lock())
        DocumentAnalyzer::of(*document).request();
    else
        refreshWords();
}

void ActiveColumnStatus::countLinksAway()
{
    const std::shared_ptr<MarkdownDocument> document = m_document.lock();
    if (!document) {
        refreshLinks();
        return;
    }
    // Taken before the job starts, so that the result is filed under the text it was counted from.
    const quint64 revision = document->contentRevision();
    // Both must match, as two documents can have the same revision number. This makes repeated
    // calls cheap, such as a rest that ends with the text already counted.
    if (m_linksOf == document.get() && m_linksRevision == revision)
        return;
    m_linkJob->run(document.get(), [this, revision](const QString& text) -> DocumentTextJob::Apply {
        // This part only counts and touches no member; the strip is left to the function it
        // returns, which applies the result.
        const qsizetype count = DocumentLinks::countLinks(text);
        return [this, count, revision] { showLinkCount(count, revision); };
    });
}

void ActiveColumnStatus::refreshLinks()
{
    m_links->stop();
    // A job still under way would otherwise show its older count over the one made here.
    m_linkJob->cancel();
    const std::shared_ptr<MarkdownDocument> document = m_document.lock();
    if (!document) {
        // Forgets the address, so that a document followed later is not taken for one already
        // counted.
        m_linksOf = nullptr;
        m_view.statusStrip()->setLinkCount(0);
        return;
    }
    showLinkCount(DocumentLinks::countLinks(document->content()), document->contentRevision());
}

void ActiveColumnStatus::showLinkCount(qsizetype count, quint64 revision)
{
    const std::shared_ptr<MarkdownDocument> document = m_document.lock();
    // The pointer serves only for comparison in countLinksAway and is not followed, so it may
    // outlive the document.
    m_linksOf = document.get();
    m_linksRevision = revision;
    m_view.statusStrip()->setLinkCount(count);
}
