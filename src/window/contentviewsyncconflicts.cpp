// The window root's part in cloud sync conflicts: which window shows the shared sync
// manager's conflict, the two conflict sheets, and their answers.
#include "cloud/cloudsyncmanager.h"
#include "cloud/conflictresolutionview.h"
#include "cloud/syncconflictsheet.h"
#include "cloud/syncconflictviewmodel.h"
#include "contentview.h"
#include "documents/markdowndocument.h"
#include "documenttargeting.h"
#include "documents/workspacetab.h"
#include "editorwindows.h"
#include "mainwindow.h"
#include "windowlog.h"
#include "workspace/workspaceviewmodel.h"

#include <QPointer>

namespace {

bool holdsConflict(const CloudSyncManager& manager)
{
    return manager.pendingConflict() || (manager.conflictDetected() && manager.conflictDocument());
}

// The conflict's document id: the record's, else that of the document the conflict came
// from; empty when neither is known.
QString conflictDocumentId(const CloudSyncManager& manager)
{
    if (manager.pendingConflict())
        return manager.pendingConflict()->documentId;
    if (const auto source = manager.conflictSource())
        return PendingSyncConflict::documentKey(source->id());
    return {};
}

using DocumentTargeting::isDocument;

bool hasTabOf(const WorkspaceViewModel& model, const QString& documentId)
{
    return DocumentTargeting::tabForDocumentID(model.openTabs(), documentId).has_value();
}

} // namespace

void ContentView::connectSyncConflicts()
{
    // Asked once the change has been heard everywhere (a sheet's answer clears the state
    // while the sheet is still reporting it).
    connect(&CloudSyncManager::shared(), &CloudSyncManager::conflictChanged, this, [this] {
        QMetaObject::invokeMethod(this, &ContentView::presentSyncConflictIfNeeded, Qt::QueuedConnection);
    });
    if (holdsConflict(CloudSyncManager::shared()))
        QMetaObject::invokeMethod(this, &ContentView::presentSyncConflictIfNeeded, Qt::QueuedConnection);
}

bool ContentView::presentsSyncConflict() const
{
    const CloudSyncManager& manager = CloudSyncManager::shared();
    const QString documentId = conflictDocumentId(manager);
    const QList<MainWindow*> windows = EditorWindows::shared().windows();
    for (MainWindow* window : windows)
        if (isDocument(window->contentView()->viewModel()->document(), documentId))
            return window->contentView() == this;
    for (MainWindow* window : windows)
        if (hasTabOf(*window->contentView()->viewModel(), documentId))
            return window->contentView() == this;
    if (MainWindow* front = EditorWindows::shared().frontmost())
        return front->contentView() == this;
    // A root outside any editor window (none is registered) shows it itself.
    return windows.isEmpty();
}

void ContentView::closeSyncConflictSheet()
{
    QDialog* sheet = m_syncConflictSheet;
    if (!sheet)
        return;
    // Closed by the window, not by the user: no answer is reported.
    if (auto* full = qobject_cast<SyncConflictSheet*>(sheet)) {
        full->onResolve = nullptr;
        full->onDismiss = nullptr;
    } else if (auto* small = qobject_cast<ConflictResolutionView*>(sheet)) {
        small->onKeepLocal = nullptr;
        small->onKeepServer = nullptr;
        small->onMerge = nullptr;
    }
    sheet->done(QDialog::Accepted);
}

std::shared_ptr<MarkdownDocument> ContentView::syncConflictDocument(const QString& documentId)
{
    WorkspaceViewModel& model = *m_viewModel;
    if (isDocument(model.document(), documentId))
        return model.document();
    // The conflict's document in another tab of this window: it becomes the current one,
    // so that the answer goes through the editor that shows it.
    if (const std::optional<WorkspaceTab> tab = DocumentTargeting::tabForDocumentID(model.openTabs(), documentId)) {
        model.selectTab(*tab);
        return model.document();
    }
    // The document is in no tab of this window: the one the upload sent, if it lives.
    const auto source = CloudSyncManager::shared().conflictSource();
    return isDocument(source, documentId) ? source : nullptr;
}

void ContentView::presentSyncConflictIfNeeded()
{
    CloudSyncManager& manager = CloudSyncManager::shared();
    const bool wanted = holdsConflict(manager);
    if (m_syncConflictSheet) {
        // Still the conflict on show: leave it up.
        const QUuid recorded = manager.pendingConflict() ? manager.pendingConflict()->id : QUuid();
        if (wanted && recorded == m_syncConflictShown)
            return;
        closeSyncConflictSheet();
    }
    if (!wanted || !presentsSyncConflict())
        return;
    if (m_sheet) {
        // Asked once the sheet that is up has closed.
        connect(m_sheet, &QDialog::finished, this, &ContentView::presentSyncConflictIfNeeded,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }

    QDialog* sheet = nullptr;
    if (const std::optional<PendingSyncConflict> conflict = manager.pendingConflict()) {
        auto* viewModel = new SyncConflictViewModel(*conflict);
        auto* full = new SyncConflictSheet(viewModel, this);
        viewModel->setParent(full);
        full->onResolve = [this, conflict = *conflict](const SyncConflictViewModel::Resolution& resolution) {
            CloudSyncManager& manager = CloudSyncManager::shared();
            const std::shared_ptr<MarkdownDocument> document = syncConflictDocument(conflict.documentId);
            const bool current = document && document == m_viewModel->document();
            switch (resolution.kind) {
            case SyncConflictViewModel::Resolution::Kind::keepServer:
                if (current)
                    m_viewModel->updateContent(conflict.serverContent);
                else if (document) {
                    document->updateContent(conflict.serverContent);
                    document->setIsModified(true);
                }
                manager.resolveConflictWithServer(conflict.documentId,
                                                  CloudDocument{conflict.documentId, conflict.documentTitle,
                                                                conflict.serverContent, conflict.serverLastModified,
                                                                conflict.serverVersion});
                break;
            case SyncConflictViewModel::Resolution::Kind::keepMine:
                if (!document) {
                    qCWarning(lcWindow).noquote() << "the document of the conflict" << conflict.documentTitle
                                                  << "is no longer open; the conflict is dismissed";
                    manager.dismissConflict();
                    break;
                }
                manager.resolveConflictWithLocal(document);
                break;
            case SyncConflictViewModel::Resolution::Kind::manualMerge:
                if (!document) {
                    qCWarning(lcWindow).noquote() << "the document of the conflict" << conflict.documentTitle
                                                  << "is no longer open; the conflict is dismissed";
                    manager.dismissConflict();
                    break;
                }
                // Through the editor, so that it shows the merged text and the document
                // counts as modified; the manager then uploads it.
                if (current)
                    m_viewModel->updateContent(resolution.merged);
                else
                    document->setIsModified(true);
                manager.applyMergedContent(resolution.merged, document);
                break;
            }
        };
        full->onDismiss = [] { CloudSyncManager::shared().dismissConflict(); };
        m_syncConflictShown = conflict->id;
        sheet = full;
    } else {
        const CloudDocument server = *manager.conflictDocument();
        const QString sourceId = conflictDocumentId(manager);
        std::shared_ptr<MarkdownDocument> shown = sourceId.isEmpty() ? m_viewModel->document() : nullptr;
        if (!shown) {
            shown = syncConflictDocument(sourceId);
            if (!shown)
                shown = m_viewModel->document();
        }
        auto* small = new ConflictResolutionView(shown ? shown->title() : QString(), server, this);
        small->onKeepLocal = [shown] {
            if (shown)
                CloudSyncManager::shared().resolveConflictWithLocal(shown);
            else
                CloudSyncManager::shared().dismissConflict();
        };
        small->onKeepServer = [this, shown, server] {
            if (shown) {
                if (shown == m_viewModel->document())
                    m_viewModel->updateContent(server.content);
                else {
                    shown->updateContent(server.content);
                    shown->setIsModified(true);
                }
            }
            CloudSyncManager::shared().resolveConflictWithServer(
                shown ? PendingSyncConflict::documentKey(shown->id()) : QString(), server);
        };
        small->onMerge = [] { CloudSyncManager::shared().dismissConflict(); };
        m_syncConflictShown = QUuid();
        sheet = small;
    }

    // Window-modal but not blocking: the sheet stays up until the manager's conflict
    // state clears.
    m_sheet = sheet;
    m_syncConflictSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet == sheet)
            m_sheet = nullptr;
        if (m_syncConflictSheet == sheet)
            m_syncConflictSheet = nullptr;
        sheet->deleteLater();
    });
    if (m_sheetPresenter) {
        m_sheetPresenter(*sheet);
        if (m_syncConflictSheet == sheet) {
            // Left unanswered: closed as the window system would close it.
            if (holdsConflict(manager))
                sheet->close();
            closeSyncConflictSheet();
        }
        return;
    }
    sheet->open();
}
