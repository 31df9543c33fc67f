// WorkspaceViewModel: reading files and notes into tabs, at once or on a pool thread.

#include "workspaceviewmodel.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "settings/appsettings.h"

namespace {

DocumentLoads::Outcome loadOutcome(bool shown)
{
    return DocumentLoads::Outcome{shown, shown ? QString() : WorkspaceViewModel::ScriptedCall::failure().value_or(QString())};
}

} // namespace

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
    const QStringList failures = *std::exchange(m_failuresOfOpen, std::nullopt);
    setIsLoading(m_loads.isReading());
    for (const QString& failure : failures)
        setErrorMessage(failure);
    return outcome;
}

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

QFuture<DocumentLoads::Outcome> WorkspaceViewModel::loadDocumentLater(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (const std::optional<QFuture<DocumentLoads::Outcome>> running = m_loads.running(absolute))
        return *running;
    if (!m_loads.readsInBackground(absolute))
        return QtFuture::makeReadyFuture(loadOutcome(loadDocument(path)));
    setErrorMessage(std::nullopt);
    if (!m_documents.checkBeforeLoading(absolute))
        return QtFuture::makeReadyFuture(loadOutcome(false));
    m_readsIntoTabs.removeIf([this](const QString& read) { return !m_loads.running(read); });
    m_readsIntoTabs.append(absolute);
    QFuture<DocumentLoads::Outcome> outcome =
        readInBackground(absolute, DocumentSession::ReadKind::file, [this](std::shared_ptr<MarkdownDocument> document) {
            appendOrActivateTab(document, m_vault.noteAt(*document->fileURL()));
            AppSettings::shared().addRecentDocument(document->fileURL(), document->title());
        });
    // Announced also when another read ran already: the window then looks again at what
    // this read is to take over.
    setIsLoading(m_loads.isReading());
    return outcome;
}

bool WorkspaceViewModel::awaitsRead(const QUuid& tab) const
{
    const QList<WorkspaceTab>& tabs = m_tabs.tabs();
    const auto taken = std::find_if(tabs.cbegin(), tabs.cend(), [](const WorkspaceTab& open) {
        return open.isEmptyUntitled();
    });
    if (taken == tabs.cend() || taken->id() != tab)
        return false;
    return std::any_of(m_readsIntoTabs.cbegin(), m_readsIntoTabs.cend(), [this](const QString& read) {
        return m_loads.running(read) && m_tabs.indexShowingFile(read) < 0;
    });
}

void WorkspaceViewModel::loadDocumentInNewTab(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A second request while the file is read gets the tab the read makes.
    if (m_loads.running(absolute))
        return;
    const auto showInNewTab = [this](std::shared_ptr<MarkdownDocument> document) {
        m_tabs.showInNewTab(document, m_vault.noteAt(*document->fileURL()));
        bindDocumentState();
        AppSettings::shared().addRecentDocument(document->fileURL(), document->title());
    };
    if (m_loads.readsInBackground(absolute)) {
        setErrorMessage(std::nullopt);
        if (m_documents.checkBeforeLoading(absolute))
            readInBackground(absolute, DocumentSession::ReadKind::file, showInNewTab);
        return;
    }
    openAtOnce([&] {
        if (auto document = m_documents.readForLoading(path))
            showInNewTab(*document);
        return true;
    });
}

void WorkspaceViewModel::openNote(const VaultNoteRef& ref, bool pinned, std::function<void()> shown)
{
    if (m_loads.running(ref.absolutePath))
        return;
    const auto showNote = [this, ref, pinned, shown](std::shared_ptr<MarkdownDocument> document) {
        m_tabs.showNote(ref, std::move(document), pinned);
        bindDocumentState();
        if (shown)
            shown();
    };
    // A note whose save runs is read once the save has ended, away from the window.
    if (m_loads.readsInBackground(ref.absolutePath) || m_documents.saveEndOf(ref.absolutePath)) {
        readInBackground(ref.absolutePath, DocumentSession::ReadKind::note, showNote);
        return;
    }
    if (auto document = m_documents.readNote(ref))
        showNote(std::move(*document));
}

QFuture<DocumentLoads::Outcome> WorkspaceViewModel::readInBackground(const QString& path, DocumentSession::ReadKind kind,
                                                      std::function<void(std::shared_ptr<MarkdownDocument>)> show)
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
        show(std::move(*document));
        return DocumentLoads::Outcome{true, QString()};
    }, [this, path] { return m_documents.saveEndOf(path); });
}
