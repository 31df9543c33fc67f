#include "clouduploadscheduler.h"

#include "cloudlog.h"
#include "cloudsyncmanager.h"
#include "documents/markdowndocument.h"
#include "foundation/futures.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"

#include <QTimer>

CloudUploadScheduler& CloudUploadScheduler::shared()
{
    static CloudUploadScheduler* scheduler = new CloudUploadScheduler;
    return *scheduler;
}

CloudUploadScheduler::CloudUploadScheduler(QObject* parent)
    : QObject(parent)
{
    // Taking the server's version of a conflict drops the document's waiting upload.
    connect(&CloudSyncManager::shared(), &CloudSyncManager::pendingUploadDropped, this,
            [this](const QString& documentId) { cancel(QUuid::fromString(documentId)); });
    m_upload = [](const std::shared_ptr<MarkdownDocument>& document) {
        if (!PlatformConnection::shared().connectionState().isOnline())
            return;
        Futures::then(TessaramindService::shared().uploadDocument(*document), &TessaramindService::shared(),
                      [document](const PlatformResult<SyncResult>& result) {
                          if (!result)
                              qCWarning(lcCloud).noquote() << "document upload failed:" << result.error().message();
                          else
                              CloudSyncManager::shared().recordUploadResult(document, *result);
                      });
    };
}

CloudUploadScheduler::~CloudUploadScheduler() = default;

void CloudUploadScheduler::cancel(const QUuid& documentID)
{
    const Pending dropped = m_pending.take(documentID);
    if (dropped.timer)
        dropped.timer->deleteLater();
}

void CloudUploadScheduler::documentDidChange(const std::shared_ptr<MarkdownDocument>& document)
{
    if (!document)
        return;
    const QUuid id = document->id();
    Pending& pending = m_pending[id];
    if (!pending.timer) {
        pending.timer = new QTimer(this);
        pending.timer->setSingleShot(true);
        pending.timer->setInterval(delayMs);
        connect(pending.timer, &QTimer::timeout, this, [this, id] {
            const Pending done = m_pending.take(id);
            done.timer->deleteLater();
            if (const auto current = done.document.lock(); current && m_upload)
                m_upload(current);
        });
    }
    pending.document = document;
    // A new change cancels the waiting upload and starts the wait again.
    pending.timer->start();
}

bool CloudUploadScheduler::isPending(const QUuid& documentID) const
{
    return m_pending.contains(documentID);
}
