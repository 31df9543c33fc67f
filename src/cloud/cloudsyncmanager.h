#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "pendingsyncconflict.h"
#include "platform/documentupload.h"
#include "platform/platformfailure.h"

class CloudUploadScheduler;
class MarkdownDocument;
class QTimer;
class TessaramindService;

// The application's one cloud sync manager. It keeps edited documents uploaded to the
// platform: a document enters the pending set once typing in it pauses (auto-save on)
// and is uploaded at once while the client is online; every 300 s and whenever the
// program becomes active all pending documents are uploaded in one pass. A document
// bound to a cloud workspace with soft locking takes or renews its lock before each
// upload. A document leaves the set only when the platform has stored the text it holds
// now (or the user took the server's version of a conflict), so offline periods and
// failed uploads lose nothing. Conflicts are recorded for the conflict sheet, which
// every editor window presents (conflictChanged) and whose answers come back here.
// Main thread only.
class CloudSyncManager : public QObject {
    Q_OBJECT
public:
    // Sends one document; nothing when the upload cannot start.
    using Upload = std::function<std::optional<QFuture<PlatformResult<SyncResult>>>(const MarkdownDocument& document)>;

    static constexpr int syncIntervalSeconds = 300;
    // A held lock is renewed by a heartbeat while more than this is left of it; with
    // less, it is acquired anew.
    static constexpr double lockRenewalMarginSeconds = 45.0;

    static CloudSyncManager& shared();
    // Talks to the platform through service (the program's client when null), whose
    // connection says whether there is an account and whether it is online.
    explicit CloudSyncManager(TessaramindService* service = nullptr, QObject* parent = nullptr);
    ~CloudSyncManager() override;

    // The platform reported a conflict that has not been resolved or dismissed.
    bool conflictDetected() const { return m_conflictDetected; }
    // The server's version that came with the last conflict.
    const std::optional<CloudDocument>& conflictDocument() const { return m_conflictDocument; }
    // The conflict record the conflict sheet shows.
    const std::optional<PendingSyncConflict>& pendingConflict() const { return m_pendingConflict; }
    // The document the recorded conflict came from, while it lives.
    std::shared_ptr<MarkdownDocument> conflictSource() const { return m_conflictSource.lock(); }

    // An upload or an upload pass is running.
    bool isSyncing() const { return m_isSyncing; }
    // When a document was last uploaded successfully.
    const std::optional<QDateTime>& lastSyncTime() const { return m_lastSyncTime; }
    // The last failure or conflict message; cleared when an upload or a pass starts.
    const std::optional<QString>& syncError() const { return m_syncError; }
    // The documents waiting for upload, in the order they first entered the set.
    QList<std::shared_ptr<MarkdownDocument>> pendingDocuments() const { return m_pending; }
    // The number of pending documents, refreshed after each change of the set (for a
    // pass, at its end).
    int pendingUploads() const { return m_pendingUploads; }
    bool isPending(const QString& documentId) const;

    // The default sends through the platform client. Tests replace it.
    void setUpload(Upload upload) { m_upload = std::move(upload); }

    // A document was edited: it is queued once typing in it pauses.
    void documentDidChange(const std::shared_ptr<MarkdownDocument>& document);
    // Adds the document to the pending set (replacing an earlier entry of it) and
    // uploads it when online. Nothing without an account.
    void queueDocument(const std::shared_ptr<MarkdownDocument>& document);
    // Locks and uploads one document; offline it only waits in the pending set.
    void syncDocument(const std::shared_ptr<MarkdownDocument>& document);
    // Locks and uploads every pending document in one pass, which stops at the first
    // conflict; a failed lock or upload goes on with the next document.
    void syncAllPending();
    // (Re)starts the periodic pass.
    void startPeriodicSync();

    // Takes in the outcome of an upload of the document: a conflict records the conflict
    // state (and the conflict record when the platform sent its version) and sets
    // syncError to "Document conflict detected"; a stored upload sets lastSyncTime.
    void recordUploadResult(const std::shared_ptr<MarkdownDocument>& document, const SyncResult& result);

    // Clears the conflict state, then uploads the local document again.
    void resolveConflictWithLocal(const std::shared_ptr<MarkdownDocument>& document);
    // Puts the merged text into the document, clears the conflict state and uploads it.
    void applyMergedContent(const QString& merged, const std::shared_ptr<MarkdownDocument>& document);
    // Clears the conflict state and drops the document from the pending set (the caller
    // has already put the server's text into the editor). serverDocument is not read.
    void resolveConflictWithServer(const QString& documentId, const CloudDocument& serverDocument);
    // Clears the conflict state; both versions stay as they are and the document stays
    // pending.
    void dismissConflict();

signals:
    // conflictDetected, conflictDocument or pendingConflict changed.
    void conflictChanged();
    // isSyncing, lastSyncTime or syncError changed.
    void syncStateChanged();
    // pendingUploads changed.
    void pendingUploadsChanged();
    // The waiting upload of this document (upper-case UUID text) is to be dropped.
    void pendingUploadDropped(const QString& documentId);

private:
    using LockDone = std::function<void(std::optional<PlatformFailure>)>;
    struct Pass;

    TessaramindService& service() const;
    bool holdsAccount() const;
    bool isOnline() const;
    void clearConflictState();
    void setSyncing(bool syncing);
    void setSyncError(const std::optional<QString>& error);
    void refreshPendingUploads();
    void removePending(const QString& key);
    void recordConflict(const std::shared_ptr<MarkdownDocument>& document, const SyncResult& result,
                        const QString& message);
    // Removes the document from the set when it still holds the text that was uploaded.
    bool settle(const std::shared_ptr<MarkdownDocument>& document, quint64 uploadedRevision);
    // Takes or renews the document's soft lock when its binding asks for one, and writes
    // the lock into the binding; done gets the failure, if any.
    void ensureWorkspaceLock(const std::shared_ptr<MarkdownDocument>& document, LockDone done);
    // Locks, then uploads; done gets the upload's result or the failure of either, and
    // the content revision that was sent. No result: the upload could not start.
    using UploadDone = std::function<void(std::optional<PlatformResult<SyncResult>>, quint64 uploadedRevision)>;
    void lockAndUpload(const std::shared_ptr<MarkdownDocument>& document, UploadDone done);
    void passStep(const std::shared_ptr<Pass>& pass);

    TessaramindService* m_service = nullptr;
    bool m_conflictDetected = false;
    std::optional<CloudDocument> m_conflictDocument;
    std::optional<PendingSyncConflict> m_pendingConflict;
    std::weak_ptr<MarkdownDocument> m_conflictSource;
    bool m_isSyncing = false;
    std::optional<QDateTime> m_lastSyncTime;
    std::optional<QString> m_syncError;
    QList<std::shared_ptr<MarkdownDocument>> m_pending;
    int m_pendingUploads = 0;
    Upload m_upload;
    CloudUploadScheduler* m_scheduler = nullptr;
    QTimer* m_syncTimer = nullptr;
};
