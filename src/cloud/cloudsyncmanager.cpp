/*
 * Moves edited documents from the scheduler's hand-over to the platform and keeps track of what is
 * still unsent. Single uploads and passes share one asynchronous path: lockAndUpload gets the soft
 * lock, sends the text and reports back, then settle takes the document out of m_pending or
 * recordConflict stores the conflict. A pass walks a copy of m_pending one document at a time,
 * each outcome starting the next step. Failures leave m_pending untouched, so a later pass tries
 * again. m_pendingUploads is a separate count that follows the set only when refreshPendingUploads
 * runs.
 */
#include "cloudsyncmanager.h"

#include "cloudlog.h"
#include "clouduploadscheduler.h"
#include "documents/markdowndocument.h"
#include "foundation/futures.h"
#include "foundation/isolatedtext.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"
#include "platform/workspacesharing.h"
#include "settings/l10n.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

PendingSyncConflict PendingSyncConflict::make(const MarkdownDocument& document, const CloudDocument& server)
{
    // The text is read once, so the stored content and its checksum describe the same state.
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

// The key form used throughout this class: upper-case hex with hyphens and no braces, so {0a1b...}
// becomes 0A1B.... Keys are compared as plain strings, so an id in another form matches nothing.
QString PendingSyncConflict::documentKey(const QUuid& documentID)
{
    return documentID.toString(QUuid::WithoutBraces).toUpper();
}

// One upload pass: the pending documents as they were when it started.
struct CloudSyncManager::Pass {
    QList<std::shared_ptr<MarkdownDocument>> snapshot;
    // Index of the next snapshot entry to look at; setting it to the snapshot's size ends the
    // pass.
    qsizetype next = 0;
    int synced = 0;
};

CloudSyncManager& CloudSyncManager::shared()
{
    // Created on first use and never deleted, so its destructor does not run during static
    // teardown at exit.
    static CloudSyncManager* manager = new CloudSyncManager;
    return *manager;
}

CloudSyncManager::CloudSyncManager(TessaramindService* service, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_scheduler(new CloudUploadScheduler(this))
{
    // Inside the constructor the parameter hides the method of the same name, hence this->. The
    // client is looked up at each upload, not when the manager is built.
    m_upload = [this](const MarkdownDocument& document) -> std::optional<QFuture<PlatformResult<SyncResult>>> {
        return this->service().uploadDocument(document);
    };
    m_scheduler->setUpload([this](const std::shared_ptr<MarkdownDocument>& document) { queueDocument(document); });
    // Taking the server's version of a conflict drops the document's waiting edit too.
    connect(this, &CloudSyncManager::pendingUploadDropped, m_scheduler,
            [this](const QString& documentId) { m_scheduler->cancel(QUuid::fromString(documentId)); });

    startPeriodicSync();
    // Under a plain QCoreApplication, or with no application object, the cast gives null and only
    // the timer starts passes.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                syncAllPending();
        });
    }
}

CloudSyncManager::~CloudSyncManager() = default;

TessaramindService& CloudSyncManager::service() const
{
    return m_service ? *m_service : TessaramindService::shared();
}

bool CloudSyncManager::holdsAccount() const
{
    return service().connection().user().has_value();
}

bool CloudSyncManager::isOnline() const
{
    return service().connectionState().isOnline();
}

bool CloudSyncManager::isPending(const QString& documentId) const
{
    for (const auto& document : m_pending)
        if (PendingSyncConflict::documentKey(document->id()) == documentId)
            return true;
    return false;
}

void CloudSyncManager::setSyncing(bool syncing)
{
    if (m_isSyncing == syncing)
        return;
    m_isSyncing = syncing;
    emit syncStateChanged();
}

void CloudSyncManager::setSyncError(const std::optional<QString>& error)
{
    if (m_syncError == error)
        return;
    m_syncError = error;
    emit syncStateChanged();
}

void CloudSyncManager::refreshPendingUploads()
{
    // Emits only when the number changes: replacing an entry of the set with a newer object of the
    // same document stays silent.
    const int count = int(m_pending.size());
    if (m_pendingUploads == count)
        return;
    m_pendingUploads = count;
    emit pendingUploadsChanged();
}

// Leaves m_pendingUploads as it was; the caller has to see that refreshPendingUploads runs
// afterwards, as a pass does at its end.
void CloudSyncManager::removePending(const QString& key)
{
    m_pending.removeIf([&key](const std::shared_ptr<MarkdownDocument>& document) {
        return PendingSyncConflict::documentKey(document->id()) == key;
    });
}

void CloudSyncManager::startPeriodicSync()
{
    // The old timer goes first, so calling this again restarts the wait instead of adding a second
    // periodic pass.
    delete m_syncTimer;
    m_syncTimer = new QTimer(this);
    m_syncTimer->setObjectName(QStringLiteral("syncTimer"));
    m_syncTimer->setInterval(syncIntervalSeconds * 1000);
    connect(m_syncTimer, &QTimer::timeout, this, &CloudSyncManager::syncAllPending);
    m_syncTimer->start();
}

void CloudSyncManager::documentDidChange(const std::shared_ptr<MarkdownDocument>& document)
{
    m_scheduler->documentDidChange(document);
}

void CloudSyncManager::queueDocument(const std::shared_ptr<MarkdownDocument>& document)
{
    if (!document || !holdsAccount())
        return;
    bool replaced = false;
    for (auto& entry : m_pending) {
        if (entry->id() == document->id()) {
            // Another object with the same id takes over the entry in place, so later passes send
            // the newer object and the document keeps its position in the queue.
            entry = document;
            replaced = true;
        }
    }
    if (!replaced)
        m_pending.append(document);
    refreshPendingUploads();
    if (isOnline())
        syncDocument(document);
    else
        qCInfo(lcCloud).noquote() << "offline:" << document->title() << "waits for the next upload pass";
}

void CloudSyncManager::syncDocument(const std::shared_ptr<MarkdownDocument>& document)
{
    if (!document || !holdsAccount())
        return;
    // Whatever starts the upload (an edit, keeping the local version, a merge), the
    // document waits in the set until the platform has stored it.
    if (!isPending(PendingSyncConflict::documentKey(document->id()))) {
        m_pending.append(document);
        refreshPendingUploads();
    }
    // Returning before setSyncing matters: no callback would follow to switch the syncing state
    // off again.
    if (!isOnline())
        return;
    setSyncing(true);
    setSyncError(std::nullopt);
    // The outcome has three forms: empty when the upload could not start, an error when the lock
    // or the upload failed, or a result. Only a stored result can take the document out of the
    // set.
    lockAndUpload(document,
                  [this, document](const std::optional<PlatformResult<SyncResult>>& outcome, quint64 uploadedRevision) {
                      if (outcome && !*outcome) {
                          qCWarning(lcCloud).noquote()
                              << "upload of" << document->title() << "failed:" << outcome->error().message();
                          setSyncError(outcome->error().message());
                      } else if (outcome) {
                          const SyncResult& result = **outcome;
                          // Conflict is tested first, so it wins if both flags are set. With
                          // neither flag set the document simply stays pending, without an error.
                          if (result.conflict) {
                              recordConflict(document, result,
                                             L10n::f(QStringLiteral("services.cloudsync.conflict_detected")));
                          } else if (result.synced) {
                              // The time is set even if settle then keeps the document, because
                              // the platform did store the revision that was sent.
                              m_lastSyncTime = QDateTime::currentDateTime();
                              settle(document, uploadedRevision);
                              refreshPendingUploads();
                              emit syncStateChanged();
                          }
                      }
                      setSyncing(false);
                  });
}

void CloudSyncManager::syncAllPending()
{
    if (!holdsAccount() || !isOnline() || m_pending.isEmpty())
        return;
    setSyncing(true);
    setSyncError(std::nullopt);
    auto pass = std::make_shared<Pass>();
    // The copy fixes what this pass covers. Documents queued later are not part of it, and settle
    // can remove entries from m_pending without disturbing the walk.
    pass->snapshot = m_pending;
    passStep(pass);
}

// Sends at most one document and is called again by its outcome, so the uploads of a pass run one
// after another. The shared Pass is kept alive by the callback between the steps.
void CloudSyncManager::passStep(const std::shared_ptr<Pass>& pass)
{
    // Documents that left the set since the pass began (the server's version was taken)
    // are not sent again.
    while (pass->next < pass->snapshot.size()
           && !isPending(PendingSyncConflict::documentKey(pass->snapshot.at(pass->next)->id())))
        ++pass->next;
    // Both a finished pass and one cut short by a conflict end here, so the count, the time and
    // the syncing state are brought up to date in one place.
    if (pass->next >= pass->snapshot.size()) {
        refreshPendingUploads();
        if (pass->synced > 0) {
            m_lastSyncTime = QDateTime::currentDateTime();
            emit syncStateChanged();
        }
        setSyncing(false);
        return;
    }
    // The index moves on before the upload starts, so a failing document is passed over instead of
    // being sent again forever.
    const std::shared_ptr<MarkdownDocument> document = pass->snapshot.at(pass->next++);
    lockAndUpload(
        document,
        [this, pass, document](const std::optional<PlatformResult<SyncResult>>& outcome, quint64 uploadedRevision) {
            if (outcome && !*outcome) {
                qCWarning(lcCloud).noquote()
                    << "upload of" << document->title() << "failed:" << outcome->error().message();
                // A later success in the same pass does not clear this message; the last failure
                // stays visible after the pass.
                setSyncError(outcome->error().message());
            } else if (outcome) {
                const SyncResult& result = **outcome;
                if (result.conflict) {
                    // With five documents pending and a conflict on the third, next jumps from 3
                    // to 5. The following step ends the pass with synced at 2 if the first two
                    // were stored, and the last two stay pending.
                    recordConflict(document, result,
                                   IsolatedText::sentence(L10n::f(QStringLiteral("services.cloudsync.conflict_in"),
                                                                          {IsolatedText::name(document->title())})));
                    // The rest of the pass waits for the next one.
                    pass->next = pass->snapshot.size();
                } else if (result.synced) {
                    settle(document, uploadedRevision);
                    ++pass->synced;
                }
            }
            passStep(pass);
        });
}

bool CloudSyncManager::settle(const std::shared_ptr<MarkdownDocument>& document, quint64 uploadedRevision)
{
    // An edit made while the upload was on its way is not on the platform yet.
    if (document->contentRevision() != uploadedRevision) {
        qCInfo(lcCloud).noquote() << document->title() << "changed during its upload and stays pending";
        return false;
    }
    removePending(PendingSyncConflict::documentKey(document->id()));
    return true;
}

void CloudSyncManager::lockAndUpload(const std::shared_ptr<MarkdownDocument>& document, UploadDone done)
{
    ensureWorkspaceLock(document, [this, document, done](const std::optional<PlatformFailure>& failure) {
        if (failure) {
            // Nothing was sent, so the revision is a mere 0; it must not be used when the outcome
            // is an error.
            done(PlatformResult<SyncResult>(std::unexpected(*failure)), 0);
            return;
        }
        // Read once the lock step is over and directly before the upload call, so that it belongs
        // to the text being sent. Edits made while waiting for the lock are thus part of this
        // upload.
        const quint64 revision = document->contentRevision();
        const std::optional<QFuture<PlatformResult<SyncResult>>> upload = m_upload ? m_upload(*document) : std::nullopt;
        // There is no future to wait for, so done is called directly, with an empty outcome rather
        // than an error.
        if (!upload) {
            qCInfo(lcCloud).noquote() << "upload of" << document->title() << "could not start; it stays pending";
            done(std::nullopt, revision);
            return;
        }
        Futures::then(*upload, this,
                      [done, revision](const PlatformResult<SyncResult>& result) { done(result, revision); });
    });
}

void CloudSyncManager::ensureWorkspaceLock(const std::shared_ptr<MarkdownDocument>& document, LockDone done)
{
    const std::optional<CloudWorkspaceBinding>& binding = document->workspaceBinding();
    if (!binding || !binding->softLockEnabled) {
        // No lock is wanted, so done runs before this method returns; callers must cope with a
        // direct call as well as a later one.
        done(std::nullopt);
        return;
    }
    // The lock goes into the binding the document holds when the answer comes.
    auto store = [document](auto change) {
        std::optional<CloudWorkspaceBinding> current = document->workspaceBinding();
        // If the binding was removed during the request, the lock data is dropped, yet done still
        // reports success and the upload goes ahead.
        if (!current)
            return;
        change(*current);
        document->setWorkspaceBinding(current);
    };
    // A lock counts as held only with both an expiry and a non-empty token; otherwise a new one is
    // acquired.
    const bool held = binding->lockExpiresAt && binding->lockToken && !binding->lockToken->isEmpty();
    // With 60 s left the lock is renewed by heartbeat; with exactly 45 s, less, or an expiry in
    // the past, it is acquired anew.
    if (held && binding->lockExpiresAt->secondsSince(Timestamp::now()) > lockRenewalMarginSeconds) {
        Futures::then(
            service().heartbeatSoftLock(*binding->lockToken), this,
            [store, done](const PlatformResult<QString>& renewed) {
                // A failed heartbeat does not fall back to acquiring. The upload is given up, and
                // the stored token and expiry stay, so later attempts use the heartbeat until the
                // margin is reached.
                if (!renewed) {
                    done(renewed.error());
                    return;
                }
                // The heartbeat's answer carries only the new expiry; token and path remain those
                // of the acquired lock.
                store([&renewed](CloudWorkspaceBinding& b) { b.lockExpiresAt = WorkspaceLock::parseExpiry(*renewed); });
                done(std::nullopt);
            });
        return;
    }
    // A binding without a path gets one from the title: a formatted title of Notes.md gives
    // /Notes.md. The path in the lock's answer is stored below, and if it is not empty, later
    // requests use it instead of the title.
    const QString path =
        binding->documentPath.isEmpty() ? QStringLiteral("/") + document->formattedTitle() : binding->documentPath;
    Futures::then(service().acquireSoftLock(binding->repositoryID, path, false), this,
                  [store, done](const PlatformResult<WorkspaceLock>& lock) {
                      if (!lock) {
                          done(lock.error());
                          return;
                      }
                      store([&lock](CloudWorkspaceBinding& b) {
                          b.documentPath = lock->documentPath;
                          b.lockToken = lock->lockToken;
                          b.lockExpiresAt = WorkspaceLock::parseExpiry(lock->expiresAt);
                      });
                      done(std::nullopt);
                  });
}

void CloudSyncManager::recordConflict(const std::shared_ptr<MarkdownDocument>& document, const SyncResult& result,
                                      const QString& message)
{
    m_conflictDetected = true;
    m_conflictDocument = result.serverVersion;
    // A conflict reported without the server's version sets the flag and the message but creates
    // no record.
    if (result.serverVersion && document) {
        PendingSyncConflict conflict = PendingSyncConflict::make(*document, *result.serverVersion);
        // The same conflict reported again (a pass sent the document while its sheet was
        // up) keeps its record, so that the sheet and the merge being written in it stay.
        if (m_pendingConflict) {
            // Lends the new record the old id so that the comparison turns on the other fields;
            // the variable now holds the fresh id. If nothing else differs the old id stays. If,
            // say, the local text has changed, the fresh id is put back and the record counts as a
            // new conflict.
            const QUuid shown = std::exchange(conflict.id, m_pendingConflict->id);
            if (conflict != *m_pendingConflict)
                conflict.id = shown;
        }
        m_pendingConflict = conflict;
        m_conflictSource = document;
    }
    // Set directly rather than through setSyncError, so that listeners are told once, below, when
    // all conflict fields are in place.
    m_syncError = message;
    qCInfo(lcCloud).noquote() << "the platform holds another version of" << (document ? document->title() : QString());
    emit conflictChanged();
    emit syncStateChanged();
}

// Touches neither the pending set nor the syncing state: a document whose result is passed in here
// stays pending if it was.
void CloudSyncManager::recordUploadResult(const std::shared_ptr<MarkdownDocument>& document, const SyncResult& result)
{
    if (result.conflict) {
        recordConflict(document, result, L10n::f(QStringLiteral("services.cloudsync.conflict_detected")));
        return;
    }
    if (result.synced) {
        m_lastSyncTime = QDateTime::currentDateTime();
        emit syncStateChanged();
    }
}

// The conflict message in m_syncError is not cleared here; it stays until the next upload or pass
// starts.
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
    // Cleared before the upload starts, so a conflict that this very upload reports is not wiped
    // out.
    clearConflictState();
    syncDocument(document);
}

void CloudSyncManager::applyMergedContent(const QString& merged, const std::shared_ptr<MarkdownDocument>& document)
{
    // The merged text must be in the document before syncDocument runs, since the upload sends
    // what the document holds. With a null document only the conflict state is cleared.
    if (document)
        document->updateContent(merged);
    clearConflictState();
    syncDocument(document);
}

// Removal from the set makes a running pass skip the document if its turn has not come, and the
// signal cancels an edit still waiting in the scheduler. documentId must have the form documentKey
// gives, or the set keeps its entry.
void CloudSyncManager::resolveConflictWithServer(const QString& documentId, const CloudDocument& serverDocument)
{
    Q_UNUSED(serverDocument);
    clearConflictState();
    removePending(documentId);
    refreshPendingUploads();
    emit pendingUploadDropped(documentId);
}

void CloudSyncManager::dismissConflict()
{
    // As the document is still pending, the next pass sends it again and may bring the same
    // conflict back.
    clearConflictState();
}
