#include "cloudsyncmanager.h"

#include "cloudlog.h"
#include "documents/markdowndocument.h"
#include "foundation/futures.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"

PendingSyncConflict PendingSyncConflict::make(const MarkdownDocument& document, const CloudDocument& server)
{
    const QString content = document.content();
    return {QUuid::createUuid(),
            documentKey(document.id()),
            document.title(),
            content,
            MarkdownDocument::checksum(content),
            server.content,
            server.checksum,
            server.lastModified};
}

QString PendingSyncConflict::documentKey(const QUuid& documentID)
{
    return documentID.toString(QUuid::WithoutBraces).toUpper();
}

CloudSyncManager& CloudSyncManager::shared()
{
    static CloudSyncManager* manager = new CloudSyncManager;
    return *manager;
}

CloudSyncManager::CloudSyncManager(QObject* parent)
    : QObject(parent)
{
    m_upload = [](const MarkdownDocument& document) -> std::optional<QFuture<PlatformResult<SyncResult>>> {
        const PlatformConnection& connection = PlatformConnection::shared();
        if (!connection.user() || !connection.connectionState().isOnline())
            return std::nullopt;
        return TessaramindService::shared().uploadDocument(document);
    };
}

CloudSyncManager::~CloudSyncManager() = default;

void CloudSyncManager::recordUploadResult(const std::shared_ptr<MarkdownDocument>& document, const SyncResult& result)
{
    if (result.conflict) {
        m_conflictDetected = true;
        m_conflictDocument = result.serverVersion;
        if (result.serverVersion && document) {
            m_pendingConflict = PendingSyncConflict::make(*document, *result.serverVersion);
            m_conflictSource = document;
        }
        m_syncError = QStringLiteral("Document conflict detected");
        qCInfo(lcCloud).noquote() << "the platform holds another version of"
                                  << (document ? document->title() : QString());
        emit conflictChanged();
        emit syncStateChanged();
        return;
    }
    if (result.synced) {
        m_lastSyncTime = QDateTime::currentDateTime();
        emit syncStateChanged();
    }
}

void CloudSyncManager::clearConflictState()
{
    m_conflictDetected = false;
    m_conflictDocument.reset();
    m_pendingConflict.reset();
    m_conflictSource.reset();
    emit conflictChanged();
}

void CloudSyncManager::resolveConflictWithLocal(const std::shared_ptr<MarkdownDocument>& document)
{
    clearConflictState();
    syncDocument(document);
}

void CloudSyncManager::applyMergedContent(const QString& merged, const std::shared_ptr<MarkdownDocument>& document)
{
    if (document)
        document->updateContent(merged);
    clearConflictState();
    syncDocument(document);
}

void CloudSyncManager::resolveConflictWithServer(const QString& documentId, const CloudDocument& serverDocument)
{
    Q_UNUSED(serverDocument);
    clearConflictState();
    emit pendingUploadDropped(documentId);
}

void CloudSyncManager::dismissConflict()
{
    clearConflictState();
}

void CloudSyncManager::syncDocument(const std::shared_ptr<MarkdownDocument>& document)
{
    if (!document)
        return;
    const std::optional<QFuture<PlatformResult<SyncResult>>> upload = m_upload ? m_upload(*document) : std::nullopt;
    if (!upload) {
        // Without an account or while offline the document waits for the next upload
        // after an edit.
        qCInfo(lcCloud).noquote() << "upload of" << document->title() << "waits until the platform is reachable";
        return;
    }
    m_isSyncing = true;
    m_syncError.reset();
    emit syncStateChanged();
    Futures::then(*upload, this, [this, document](const PlatformResult<SyncResult>& result) {
        m_isSyncing = false;
        if (!result) {
            m_syncError = result.error().message();
            qCWarning(lcCloud).noquote() << "upload of" << document->title() << "failed:" << result.error().message();
            emit syncStateChanged();
            return;
        }
        emit syncStateChanged();
        recordUploadResult(document, *result);
    });
}
