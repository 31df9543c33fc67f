/*
 * Keeps one single-shot timer per document id and passes the document to the upload callback when
 * it expires. An entry exists only while its timer waits.
 */
#include "clouduploadscheduler.h"

#include "documents/markdowndocument.h"

#include <QTimer>

CloudUploadScheduler::CloudUploadScheduler(QObject* parent)
    : QObject(parent)
{
}

CloudUploadScheduler::~CloudUploadScheduler() = default;

void CloudUploadScheduler::cancel(const QUuid& documentID)
{
    // An unknown id yields an empty entry with a null timer, so cancelling it does nothing.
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
            // The entry leaves the map before the callback runs, so a change made during it starts
            // a fresh wait.
            const Pending done = m_pending.take(id);
            done.timer->deleteLater();
            if (done.document && m_upload)
                m_upload(done.document);
        });
    }
    // The latest object wins. Changes at 0 s and 1.5 s lead to one hand-over at 3.5 s.
    pending.document = document;
    // A new change cancels the waiting upload and starts the wait again.
    pending.timer->start();
}

bool CloudUploadScheduler::isPending(const QUuid& documentID) const
{
    return m_pending.contains(documentID);
}
