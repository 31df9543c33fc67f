// WorkspaceViewModel: reading files and notes into tabs, at once or on a pool thread.

#include "workspaceviewmodel.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>

#include "foundation/futures.h"
#include "settings/appsettings.h"

namespace {

DocumentLoads::Outcome loadOutcome(bool shown)
{
    return DocumentLoads::Outcome{shown, shown ? QString() : WorkspaceViewModel::ScriptedCall::failure().value_or(QString())};
}

} // namespace

bool WorkspaceViewModel::loadDocument(const QString& path)
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    auto document = m_documents.readForLoading(path);
    if (document) {
        const std::shared_ptr<MarkdownDocument> loaded = *document;
        appendOrActivateTab(loaded, m_vault.noteAt(*loaded->fileURL()));
        AppSettings::shared().addRecentDocument(loaded->fileURL(), loaded->title());
    }
    setIsLoading(m_loads.isReading());
    return document.has_value();
}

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
    const std::optional<QUuid> waiting = showTabForRead(absolute, true);
    QFuture<DocumentLoads::Outcome> outcome = readInBackground(
        absolute, DocumentSession::ReadKind::file, [this, waiting](std::shared_ptr<MarkdownDocument> document) {
            if (!showRead(waiting, document, m_vault.noteAt(*document->fileURL()), true))
                return false;
            makeScriptingTarget();
            AppSettings::shared().addRecentDocument(document->fileURL(), document->title());
            return true;
        });
    if (waiting)
        outcome = Futures::then(outcome, this, [this, waiting](const DocumentLoads::Outcome& result) {
            if (!result.shown)
                endWaitForRead(waiting);
            return result;
        });
    setIsLoading(m_loads.isReading());
    return outcome;
}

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
    const QUuid id = m_tabs.showOpening(path, reuseEmpty);
    bindDocumentState();
    return id;
}

bool WorkspaceViewModel::showRead(const std::optional<QUuid>& waiting, std::shared_ptr<MarkdownDocument> document,
                                  const std::optional<VaultNoteRef>& ref, bool pinned)
{
    if (waiting) {
        if (!m_tabs.fillOpening(*waiting, document, ref))
            return false;
        if (!pinned)
            for (const WorkspaceTab& tab : m_tabs.tabs())
                if (tab.id() == *waiting && tab.isPinned()) {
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

void WorkspaceViewModel::endWaitForRead(const std::optional<QUuid>& waiting)
{
    if (!waiting)
        return;
    m_tabs.endOpening(*waiting);
    // Once what was typed into it meanwhile has landed: a tab left empty goes.
    QTimer::singleShot(0, this, [this, id = *waiting] {
        for (const WorkspaceTab& tab : m_tabs.tabs())
            if (tab.id() == id && tab.isEmptyUntitled() && tab.document()->content().isEmpty() && m_tabs.tabs().size() > 1)
                return closeTab(tab, true);
    });
}

bool WorkspaceViewModel::awaitsRead(const QUuid& id) const
{
    const qsizetype index = m_tabs.indexOf(id);
    if (index < 0)
        return false;
    const std::optional<QString>& file = m_tabs.tabs()[index].openingFile();
    return file && m_loads.running(*file);
}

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
                                           AppSettings::shared().addRecentDocument(document->fileURL(), document->title());
                                           return true;
                                       }),
                      this, [this, waiting](const DocumentLoads::Outcome& result) {
                          if (!result.shown)
                              endWaitForRead(waiting);
                          return result;
                      });
        return;
    }
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    if (auto document = m_documents.readForLoading(path))
        showInNewTab(*document);
    setIsLoading(m_loads.isReading());
}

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
    if (auto document = m_documents.readNote(ref))
        showNote(std::move(*document));
}

QFuture<DocumentLoads::Outcome> WorkspaceViewModel::readInBackground(const QString& path, DocumentSession::ReadKind kind,
                                                      std::function<bool(std::shared_ptr<MarkdownDocument>)> show)
{
    // A script that asked hears of a failure in its answer, not through an alert.
    const bool scripted = ScriptedCall::active();
    return m_loads.start(path, [this, path, kind, scripted, show = std::move(show)](DocumentLoads::Read read) {
        std::optional<ScriptedCall> call;
        if (scripted)
            call.emplace();
        std::optional<std::shared_ptr<MarkdownDocument>> document =
            m_documents.documentOfRead(path, std::move(read), kind);
        if (!document)
            return loadOutcome(false);
        if (!show(std::move(*document)))
            return DocumentLoads::Outcome{false, QString()};
        return DocumentLoads::Outcome{true, QString()};
    }, [this, path] { return m_documents.saveEndOf(path); });
}
