#pragma once

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "pendingsyncconflict.h"
#include "platform/documentupload.h"
#include "platform/platformfailure.h"

class MarkdownDocument;

// The application's one cloud sync manager: the conflict the platform reported for an
// upload, and the ways out of it. Every editor window observes the shared instance
// (conflictChanged) and presents the conflict sheet while a conflict is recorded; the
// sheet's answers come back here. Main thread only.
class CloudSyncManager : public QObject {
    Q_OBJECT
public:
    // Sends one document; nothing when the upload cannot start (no account, offline).
    using Upload = std::function<std::optional<QFuture<PlatformResult<SyncResult>>>(const MarkdownDocument& document)>;

    static CloudSyncManager& shared();
    explicit CloudSyncManager(QObject* parent = nullptr);
    ~CloudSyncManager() override;

    // The platform reported a conflict that has not been resolved or dismissed.
    bool conflictDetected() const { return m_conflictDetected; }
    // The server's version that came with the last conflict.
    const std::optional<CloudDocument>& conflictDocument() const { return m_conflictDocument; }
    // The conflict record the conflict sheet shows.
    const std::optional<PendingSyncConflict>& pendingConflict() const { return m_pendingConflict; }
    // The document the recorded conflict came from, while it lives.
    std::shared_ptr<MarkdownDocument> conflictSource() const { return m_conflictSource.lock(); }

    bool isSyncing() const { return m_isSyncing; }
    const std::optional<QDateTime>& lastSyncTime() const { return m_lastSyncTime; }
    // The last failure or conflict message; cleared when an upload starts.
    const std::optional<QString>& syncError() const { return m_syncError; }

    // The default sends through the platform client while it holds an account and is
    // online. Tests replace it.
    void setUpload(Upload upload) { m_upload = std::move(upload); }

    // Takes in the outcome of an upload of the document: a conflict records the conflict
    // state (and the conflict record when the platform sent its version) and sets
    // syncError to "Document conflict detected"; a stored upload sets lastSyncTime.
    void recordUploadResult(const std::shared_ptr<MarkdownDocument>& document, const SyncResult& result);

    // Clears the conflict state, then uploads the local document again.
    void resolveConflictWithLocal(const std::shared_ptr<MarkdownDocument>& document);
    // Puts the merged text into the document, clears the conflict state and uploads it.
    void applyMergedContent(const QString& merged, const std::shared_ptr<MarkdownDocument>& document);
    // Clears the conflict state and drops the waiting upload of that document (the
    // caller has already put the server's text into the editor). serverDocument is not
    // read.
    void resolveConflictWithServer(const QString& documentId, const CloudDocument& serverDocument);
    // Clears the conflict state; both versions stay as they are.
    void dismissConflict();

signals:
    // conflictDetected, conflictDocument or pendingConflict changed.
    void conflictChanged();
    // isSyncing, lastSyncTime or syncError changed.
    void syncStateChanged();
    // The waiting upload of this document (upper-case UUID text) is to be dropped.
    void pendingUploadDropped(const QString& documentId);

private:
    void clearConflictState();
    void syncDocument(const std::shared_ptr<MarkdownDocument>& document);

    bool m_conflictDetected = false;
    std::optional<CloudDocument> m_conflictDocument;
    std::optional<PendingSyncConflict> m_pendingConflict;
    std::weak_ptr<MarkdownDocument> m_conflictSource;
    bool m_isSyncing = false;
    std::optional<QDateTime> m_lastSyncTime;
    std::optional<QString> m_syncError;
    Upload m_upload;
};
