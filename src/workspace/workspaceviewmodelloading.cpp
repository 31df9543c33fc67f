// WorkspaceViewModel: reading files and notes into tabs, at once or on a pool thread.

#include "workspaceviewmodel.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "foundation/futures.h"
#include "settings/appsettings.h"

namespace {

// Pairs whether the document was shown with the failure text of the scripted call. The text is
// empty on success and when no failure was recorded.
DocumentLoads::Outcome loadOutcome(bool shown)
{
    return DocumentLoads::Outcome{shown,
                                  shown ? QString() : WorkspaceViewModel::ScriptedCall::failure().value_or(QString())};
}

} // namespace

// Runs a read on the calling thread and returns its result. Calls may nest: the outermost creates
// m_failuresOfOpen, inner ones return and leave it in place, and the outermost takes the gathered
// failures and reports them once the loading state is settled.
template <typename Read>
auto WorkspaceViewModel::openAtOnce(Read read)
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    const bool outermost = !m_failuresOfOpen;
    if (outermost)
        m_failuresOfOpen.emplace();
    auto outcome = read();
    if (!outermost)
        return outcome;
    // The exchange leaves the member empty before setErrorMessage is called below, so the next
    // open starts as an outermost one again.
    const QStringList failures = *std::exchange(m_failuresOfOpen, std::nullopt);
    // Reads in the background may still run, so the flag takes their state instead of plain false.
    setIsLoading(m_loads.isReading());
    for (const QString& failure : failures)
        setErrorMessage(failure);
    return outcome;
}

// Returns whether the file could be read. A document that comes back must have its fileURL set,
// since the note is looked up by it.
bool WorkspaceViewModel::loadDocument(const QString& path)
{
    return openAtOnce([&] {
        auto document = m_documents.readForLoading(path);
        if (document) {
            const std::shared_ptr<MarkdownDocument> loaded = *document;
            appendOrActivateTab(loaded, m_vault.noteAt(*loaded->fileURL()));
            AppSettings::shared().addRecentDocument(loaded->fileURL(), loaded->title());
        }
        return document.has_value();
    });
}

// Answers with a future in each case: that of the running read when the file is already being
// read, a ready one when it is read at once or the check refuses it, and otherwise that of a new
// background read.
QFuture<DocumentLoads::Outcome> WorkspaceViewModel::loadDocumentLater(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (const std::optional<QFuture<DocumentLoads::Outcome>> running = m_loads.running(absolute)) {
        showTabForRead(absolute, true);
        return *running;
    }
    if (!m_loads.readsInBackground(absolute))
        return QtFuture::makeReadyFuture(loadOutcome(loadDocument(path)));
    setErrorMessage(std::nullopt);
    if (!m_documents.checkBeforeLoading(absolute))
        return QtFuture::makeReadyFuture(loadOutcome(false));
    // Empty when a tab already shows the file and waits for nothing. showRead then looks for the
    // tab that shows it, and there is no wait to end on failure.
    const std::optional<QUuid> waiting = showTabForRead(absolute, true);
    QFuture<DocumentLoads::Outcome> outcome = readInBackground(
        absolute, DocumentSession::ReadKind::file, [this, waiting](std::shared_ptr<MarkdownDocument> document) {
            // False when no waiting tab is left to take the document; the file then does not enter
            // the recent documents.
            if (!showRead(waiting, document, m_vault.noteAt(*document->fileURL()), true))
                return false;
            makeScriptingTarget();
            AppSettings::shared().addRecentDocument(document->fileURL(), document->title());
            return true;
        });
    // The chained future replaces the first one, so whoever waits for the answer finds the tabs
    // already tidied after a failed read.
    if (waiting)
        outcome = Futures::then(outcome, this, [this, waiting](const DocumentLoads::Outcome& result) {
            if (!result.shown)
                endWaitForRead(waiting);
            return result;
        });
    setIsLoading(m_loads.isReading());
    return outcome;
}

// Brings the file's tab to the front and returns the id of the tab that waits for the read, or
// nothing when the tab already has its document. A tab that shows the file is preferred, then one
// that is opening it, and only then is a tab made or an empty one reused.
std::optional<QUuid> WorkspaceViewModel::showTabForRead(const QString& path, bool reuseEmpty)
{
    const qsizetype shown = m_tabs.indexShowingFile(path);
    if (shown >= 0) {
        const WorkspaceTab tab = m_tabs.tabs()[shown];
        selectTab(tab);
        return tab.openingFile() ? std::optional<QUuid>(tab.id()) : std::nullopt;
    }
    for (const WorkspaceTab& tab : m_tabs.tabs())
        if (tab.openingFile() == path) {
            selectTab(tab);
            return tab.id();
        }
    // Read before showOpening, to tell a new tab from a reused one. With A in front and a new tab
    // B, B is stored with A; if A itself is taken, the ids are equal and nothing is stored, which
    // endWaitForRead reads as a tab to leave open.
    const std::optional<QUuid> front = m_tabs.activeTabID();
    const QUuid id = m_tabs.showOpening(path, reuseEmpty);
    // An empty untitled tab taken for the file stays, whatever becomes of the read.
    if (front != id)
        m_frontBeforeRead.insert(id, front);
    bindDocumentState();
    return id;
}

// Puts a document that was read into its tab. Returns false only when the waiting tab is gone and
// no other tab waits for the same file.
bool WorkspaceViewModel::showRead(const std::optional<QUuid>& waiting, std::shared_ptr<MarkdownDocument> document,
                                  const std::optional<VaultNoteRef>& ref, bool pinned)
{
    if (waiting) {
        // A closed tab has a negative index; shown then stays null and the case of typed text is
        // passed over.
        const qsizetype at = m_tabs.indexOf(*waiting);
        const std::shared_ptr<MarkdownDocument> shown = at >= 0 ? m_tabs.tabs()[at].document() : nullptr;
        // Spaces and line breaks alone do not count as text, unless the document is marked as
        // modified.
        if (shown && m_tabs.tabs()[at].openingFile() && !shown->fileURL()
            && (shown->isModified() || !shown->content().trimmed().isEmpty())) {
            // Something was typed into the note of the tab that waited, when it did not
            // wait for the file: no read replaces a text that holds typed keys. The note
            // stays, and the file opens in a tab of its own.
            m_frontBeforeRead.remove(*waiting);
            m_tabs.endOpening(*waiting);
            m_tabs.showInNewTab(document, ref);
            bindDocumentState();
            return true;
        }
        m_frontBeforeRead.remove(*waiting);
        std::optional<QUuid> into = waiting;
        if (!m_tabs.fillOpening(*waiting, document, ref)) {
            // The tab that waited was closed; one asked for the same file since takes it.
            into = document->fileURL() ? tabWaitingFor(*document->fileURL()) : std::nullopt;
            if (!into || !m_tabs.fillOpening(*into, document, ref))
                return false;
            m_frontBeforeRead.remove(*into);
        }
        // A note asked for as a preview must not stay pinned by the tab that waited for it. The
        // tabs are read as const, so a changed copy goes back through updateTab.
        if (!pinned)
            for (const WorkspaceTab& tab : m_tabs.tabs())
                if (tab.id() == *into && tab.isPinned()) {
                    WorkspaceTab preview = tab;
                    preview.setIsPinned(false);
                    m_tabs.updateTab(preview);
                }
    } else if (!m_tabs.showDocumentWhereShown(document, ref)) {
        // The tab that showed the file was closed meanwhile: the file opens afresh.
        m_tabs.showInNewTab(document, ref);
    }
    bindDocumentState();
    return true;
}

// Both sides are made absolute before they are compared, so a relative path still finds its tab.
// Symbolic links are not resolved.
std::optional<QUuid> WorkspaceViewModel::tabWaitingFor(const QString& path) const
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (const WorkspaceTab& tab : m_tabs.tabs())
        if (tab.openingFile() && QFileInfo(*tab.openingFile()).absoluteFilePath() == absolute)
            return tab.id();
    return std::nullopt;
}

// Ends the wait after a read that showed nothing. A tab made for the read is closed if it is still
// empty, while a reused one only loses its opening mark.
void WorkspaceViewModel::endWaitForRead(const std::optional<QUuid>& waiting)
{
    if (!waiting)
        return;
    // A tab asked for the same file after the one that waited was closed waits no longer
    // either.
    const qsizetype at = m_tabs.indexOf(*waiting);
    if (at < 0 || !m_tabs.tabs()[at].openingFile()) {
        // Looks for a tab still marked as opening although no read runs for its file, and ends the
        // first one found. That call gets past this branch, because its tab is opening a file, so
        // the recursion goes one level deep.
        for (const WorkspaceTab& tab : m_tabs.tabs())
            if (tab.openingFile() && !m_loads.running(*tab.openingFile()) && tab.id() != *waiting)
                return endWaitForRead(tab.id());
        return;
    }
    // Asked before take, which returns an empty optional both for a missing entry and for one
    // stored when no tab was in front. Only the first means that the tab was not made for the
    // read.
    const bool made = m_frontBeforeRead.contains(*waiting);
    const std::optional<QUuid> front = m_frontBeforeRead.take(*waiting);
    m_tabs.endOpening(*waiting);
    if (!made)
        return;
    const qsizetype index = m_tabs.indexOf(*waiting);
    if (index < 0)
        return;
    const WorkspaceTab tab = m_tabs.tabs()[index];
    // m_holdsInput is optional; without it the tab's own emptiness decides. With it, input it
    // reports for the document also keeps the tab open.
    if (!tab.isEmptyUntitled() || (m_holdsInput && m_holdsInput(*tab.document())))
        return;
    // Nothing was typed into it: the tab goes, and the one in front before it comes back.
    const bool wasInFront = m_tabs.activeTabID() == *waiting;
    // Whether the tab was in front is noted before it closes. If another tab was chosen during the
    // read, that choice stands.
    closeTab(tab, true);
    // The earlier front tab may be closed by now; no id matches then, and the selection stays as
    // closeTab left it.
    if (wasInFront && front)
        for (const WorkspaceTab& open : m_tabs.tabs())
            if (open.id() == *front) {
                selectTab(open);
                break;
            }
}

// The opening mark alone is not enough: a read of that file must also be running. An unknown id
// gives false.
bool WorkspaceViewModel::awaitsRead(const QUuid& id) const
{
    const qsizetype index = m_tabs.indexOf(id);
    if (index < 0)
        return false;
    const std::optional<QString>& file = m_tabs.tabs()[index].openingFile();
    return file && m_loads.running(*file);
}

// Differs from loadDocumentLater in that it does not ask for an empty tab to be reused and gives
// its caller no answer.
void WorkspaceViewModel::loadDocumentInNewTab(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A second request while the file is read gets the tab the read makes.
    if (m_loads.running(absolute)) {
        showTabForRead(absolute, false);
        return;
    }
    const auto showInNewTab = [this](std::shared_ptr<MarkdownDocument> document) {
        m_tabs.showInNewTab(document, m_vault.noteAt(*document->fileURL()));
        bindDocumentState();
        AppSettings::shared().addRecentDocument(document->fileURL(), document->title());
    };
    if (m_loads.readsInBackground(absolute)) {
        setErrorMessage(std::nullopt);
        if (!m_documents.checkBeforeLoading(absolute))
            return;
        const QUuid waiting = m_tabs.showOpening(absolute, false);
        bindDocumentState();
        Futures::then(readInBackground(absolute, DocumentSession::ReadKind::file,
                                       [this, waiting](std::shared_ptr<MarkdownDocument> document) {
                                           if (!showRead(waiting, document, m_vault.noteAt(*document->fileURL()), true))
                                               return false;
                                           AppSettings::shared().addRecentDocument(document->fileURL(),
                                                                                   document->title());
                                           return true;
                                       }),
                      this, [this, waiting](const DocumentLoads::Outcome& result) {
                          if (!result.shown)
                              endWaitForRead(waiting);
                          return result;
                      });
        return;
    }
    // The lambda returns a value because openAtOnce keeps the result in a variable, which a void
    // result would not allow. Nothing here uses it.
    openAtOnce([&] {
        if (auto document = m_documents.readForLoading(path))
            showInNewTab(*document);
        return true;
    });
}

// Opens a note in a tab, pinned or as a preview. The shown callback runs after the note has been
// put into its tab, and not when the read fails.
void WorkspaceViewModel::openNote(const VaultNoteRef& ref, bool pinned, std::function<void()> shown)
{
    if (m_loads.running(ref.absolutePath)) {
        showTabForRead(ref.absolutePath, true);
        return;
    }
    const auto showNote = [this, ref, pinned, shown](std::shared_ptr<MarkdownDocument> document) {
        m_tabs.showNote(ref, std::move(document), pinned);
        bindDocumentState();
        if (shown)
            shown();
    };
    // A note whose save runs is read once the save has ended, away from the window. Its
    // tab comes to the front at once and waits for it.
    if (m_loads.readsInBackground(ref.absolutePath) || m_documents.saveEndOf(ref.absolutePath)) {
        // A tab that shows the note keeps its own document: it comes to the front, and
        // nothing is read.
        if (const qsizetype existing = m_tabs.indexShowingNoteOrFile(ref); existing >= 0) {
            showNote(m_tabs.tabs()[existing].document());
            return;
        }
        const std::optional<QUuid> waiting = showTabForRead(ref.absolutePath, true);
        Futures::then(readInBackground(ref.absolutePath, DocumentSession::ReadKind::note,
                                       [this, ref, pinned, waiting, shown](std::shared_ptr<MarkdownDocument> document) {
                                           if (!showRead(waiting, std::move(document), ref, pinned))
                                               return false;
                                           if (shown)
                                               shown();
                                           return true;
                                       }),
                      this, [this, waiting](const DocumentLoads::Outcome& result) {
                          if (!result.shown)
                              endWaitForRead(waiting);
                          return result;
                      });
        return;
    }
    // Read on the calling thread. On failure no tab is touched.
    if (auto document = m_documents.readNote(ref))
        showNote(std::move(*document));
}

// Starts a read and passes its document to show. When no document comes of it, the answer carries
// the script's failure text; when show refuses the document, the answer is false with an empty
// text.
QFuture<DocumentLoads::Outcome>
WorkspaceViewModel::readInBackground(const QString& path, DocumentSession::ReadKind kind,
                                     std::function<bool(std::shared_ptr<MarkdownDocument>)> show)
{
    // A script that asked hears of a failure in its answer, not through an alert.
    const bool scripted = ScriptedCall::active();
    return m_loads.start(
        path,
        [this, path, kind, scripted, show = std::move(show)](DocumentLoads::Read read) {
            // The script's own call may be over when the read ends, so a new one is opened if a
            // script asked. It lives to the end of the lambda, so that loadOutcome still runs
            // within it.
            std::optional<ScriptedCall> call;
            if (scripted)
                call.emplace();
            std::optional<std::shared_ptr<MarkdownDocument>> document =
                m_documents.documentOfRead(path, std::move(read), kind);
            if (!document)
                return loadOutcome(false);
            // A refusal by show is no read failure, for example when the waiting tab was closed,
            // so no message goes with it.
            if (!show(std::move(*document)))
                return DocumentLoads::Outcome{false, QString()};
            return DocumentLoads::Outcome{true, QString()};
        },
        [this, path] { return m_documents.saveEndOf(path); });
}
