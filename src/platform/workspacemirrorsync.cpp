/*
 * Runs a sync of the active vault as a chain of futures, push first and then pull, and publishes
 * state, error, summary and time through signals. The preconditions are checked first; then the
 * vault, workspace id and notes are copied, so the whole run works on one snapshot. A failed push
 * does not stop the pull: its failure is kept in a shared optional, from which the last step tells
 * success, partial and failure apart. m_running guards against a second run and is released by
 * that last step or on cancellation, together with the returned future.
 */
#include "workspacemirrorsync.h"

#include <QPromise>

#include "foundation/futures.h"
#include "platformdebuglog.h"
#include "platformfutures.h"
#include "platformlog.h"
#include "settings/l10n.h"
#include "settings/localizedformatters.h"
#include "tessaramindservice.h"
#include "workspace/workspaceviewmodel.h"

WorkspaceMirrorSync::WorkspaceMirrorSync(WorkspaceViewModel& model, TessaramindService& service)
    : QObject(&model)
    , m_model(&model)
    , m_service(service)
{
}

WorkspaceMirrorSync& WorkspaceMirrorSync::of(WorkspaceViewModel& model)
{
    // The constructor makes the model the parent of the sync, so this search finds the object an
    // earlier call made and a window never gets a second one from here.
    if (auto* existing = model.findChild<WorkspaceMirrorSync*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // The model owns the new object as its QObject parent; callers must not delete what the
    // reference names.
    return *new WorkspaceMirrorSync(model, TessaramindService::shared());
}

QFuture<void> WorkspaceMirrorSync::syncActiveVaultMirror()
{
    auto done = PlatformFutures::started<void>();
    // Each early return below calls this, so a caller waiting on the future is not left hanging
    // when no run starts.
    const auto finish = [done] { done->finish(); };
    if (!m_model) {
        finish();
        return done->future();
    }
    // Comes before any change of state, so an ignored call leaves the state and error of the run
    // under way untouched.
    if (m_running) {
        PlatformDebugLog::write(QStringLiteral(" sync: a run is under way, this one is ignored"));
        finish();
        return done->future();
    }
    WorkspaceViewModel& model = *m_model;
    const auto vault = model.activeVault();
    if (!vault || !vault->mirrorWorkspaceId || vault->mirrorWorkspaceId->isEmpty()) {
        // The refusals write to the model directly and not through report(), because
        // m_reportToWindow is set only once a run starts.
        model.setErrorMessage(L10n::f(QStringLiteral("workspace.error.no_mirror_workspace")));
        setState(MirrorSyncState::idle);
        finish();
        return done->future();
    }
    if (vault->enumerationMode != VaultEnumerationMode::indexedVault) {
        model.setErrorMessage(L10n::f(QStringLiteral("workspace.error.sync_requires_indexed_mode")));
        setState(MirrorSyncState::failure);
        finish();
        return done->future();
    }
    // The note list of a build under way is not the vault's yet.
    if (model.indexBuildProgress()) {
        // Unlike the two refusals above, this one leaves the state as it was.
        model.setErrorMessage(L10n::f(QStringLiteral("workspace.error.sync_index_building")));
        finish();
        return done->future();
    }

    // Copies, because the run outlasts this call and the model may change meanwhile; push and pull
    // must work on the same vault.
    const VaultDescriptor capturedVault = *vault;
    const QString workspaceID = *vault->mirrorWorkspaceId;
    const QList<VaultNoteRef> notes = model.vaultNotes();
    QString folder = capturedVault.path;
    // The folder with its closing slash serves the log line only; the service gets the descriptor.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    PlatformDebugLog::write(QStringLiteral(" sync: start workspace=%@ vault=%@ noteCount=%d"),
                            {workspaceID, folder, qint64(notes.size())});
    // Set before the first signal, so a listener that asks for a sync in reply to it meets the
    // running check above.
    m_running = true;
    // A run a script started reports to the script, never in an alert of the window.
    m_reportToWindow = !WorkspaceViewModel::ScriptedCall::active();
    setState(MirrorSyncState::syncing);
    setLastError({});

    // Shared by the push step, which fills it, and the final step, which reads it; empty at the
    // end means the push succeeded.
    auto pushFailure = std::make_shared<std::optional<PlatformFailure>>();
    const QFuture<void> pushing = Futures::then(
        m_service.mirrorVaultGraph(workspaceID, capturedVault, notes), this,
        [this, pushFailure, notes](const PlatformResult<MirrorSyncSummary>& pushed) {
            if (pushed) {
                setSummary(*pushed);
                // Records the notes of the pushed snapshot, not the model's present list, so a
                // note added during the push does not count as synced.
                if (m_model)
                    m_model->recordSyncSuccess(notes);
                PlatformDebugLog::write(QStringLiteral(" sync push OK upserted=%d"), {pushed->notesUpserted});
            } else {
                const PlatformFailure& failure = pushed.error();
                PlatformDebugLog::write(QStringLiteral(" sync push FAILED domain=%@ code=%d desc=%@"),
                                        {failure.domain(), failure.code(), failure.message()});
                // The message goes out at once, but the state stays at syncing, because the pull
                // still runs and decides the outcome.
                report(L10n::f(QStringLiteral("workspace.error.mirror_sync_failed"), {failure.message()}));
                *pushFailure = failure;
            }
        });
    // Starts only after the push step has run, whether the push succeeded or not. The step itself
    // returns a future, and unwrap() flattens the two so that the next step receives the pull's
    // result.
    const QFuture<PlatformResult<PullResult>> pulling =
        Futures::then(pushing, this, [this, capturedVault, workspaceID] {
            return m_service.pullWorkspaceMirror(workspaceID, capturedVault);
        }).unwrap();
    const QFuture<void> synced =
        Futures::then(pulling, this, [this, pushFailure, workspaceID, done](const PlatformResult<PullResult>& pulled) {
            // Cleared before the outcome is published, so isRunning() is already false for
            // listeners of the signals below.
            m_running = false;
            if (pulled) {
                PlatformDebugLog::write(QStringLiteral(" sync pull OK downloaded=%d conflicts=%d"),
                                        {pulled->downloaded, pulled->conflicts});
                // A failed push set no summary in this run, so one is made from the pull's
                // download count with zeros for the other numbers. After a good push its own
                // summary stays.
                if (*pushFailure)
                    setSummary(MirrorSyncSummary{workspaceID, pulled->downloaded, 0, 0, 0});
                // The index is reloaded only when the pull brought something, and a message
                // follows only for conflicts: 3 downloads with 0 conflicts reload silently, 0
                // downloads with 1 conflict reload and report.
                if ((pulled->downloaded > 0 || pulled->conflicts > 0) && m_model) {
                    m_model->reloadVaultIndex();
                    if (pulled->conflicts > 0)
                        report(
                            L10n::f(QStringLiteral("workspace.sync.pulled"), {pulled->downloaded, pulled->conflicts}));
                }
                setState(*pushFailure ? MirrorSyncState::partial : MirrorSyncState::success);
                setLastSyncAt(Timestamp::now());
                if (const std::optional<PlatformFailure> pushed = *pushFailure)
                    setLastError([pushed] {
                        return L10n::f(QStringLiteral("workspace.sync.push_failed_detail"), {pushed->message()});
                    });
                else
                    setLastError({});
            } else {
                const PlatformFailure& failure = pulled.error();
                PlatformDebugLog::write(QStringLiteral(" sync pull FAILED domain=%@ code=%d desc=%@"),
                                        {failure.domain(), failure.code(), failure.message()});
                // Both halves failed: the last sync time stays as it was. The push's message was
                // reported earlier and becomes the kept detail, while the pull's is reported here.
                if (*pushFailure) {
                    report(L10n::f(QStringLiteral("workspace.error.mirror_sync_failed"), {failure.message()}));
                    setState(MirrorSyncState::failure);
                    setLastError([pushed = **pushFailure] { return pushed.message(); });
                } else {
                    // The push went through, so the run still counts for the last sync time, and
                    // the pull's failure shows only in the error detail, not through report().
                    setState(MirrorSyncState::partial);
                    setLastSyncAt(Timestamp::now());
                    setLastError([failure] {
                        return L10n::f(QStringLiteral("workspace.sync.pull_failed_detail"), {failure.message()});
                    });
                }
            }
            done->finish();
        });
    // Covers a cancelled chain, where the step above does not release the run. Without this,
    // m_running would stay set and later calls would be ignored.
    Futures::onCanceled(synced, this, [this, done] {
        m_running = false;
        done->finish();
    });
    return done->future();
}

void WorkspaceMirrorSync::report(const QString& message)
{
    // Without a model the message is dropped, the log included.
    if (!m_model)
        return;
    if (m_reportToWindow) {
        m_model->setErrorMessage(message);
        return;
    }
    PlatformDebugLog::write(QStringLiteral(" sync: %@"), {message});
    qCInfo(lcPlatform).noquote() << "Mirror sync of a script:" << message;
}

std::optional<QString> WorkspaceMirrorSync::lastMirrorSyncDescription(Timestamp now) const
{
    if (!m_lastSyncAt)
        return std::nullopt;
    return L10n::f(QStringLiteral("inspector.workspace.last_sync"),
                   {LocalizedFormatters::relativeString(*m_lastSyncAt, now)});
}

void WorkspaceMirrorSync::setState(MirrorSyncState state)
{
    // Stored before the signal, so a listener that reads the property back sees the new value; the
    // other setters keep this order too. The signal is sent even when the value is the same.
    m_state = state;
    emit mirrorSyncStateChanged(state);
}

void WorkspaceMirrorSync::setLastSyncAt(const std::optional<Timestamp>& at)
{
    m_lastSyncAt = at;
    emit lastMirrorSyncAtChanged();
}

void WorkspaceMirrorSync::setLastError(std::function<QString()> wording)
{
    m_lastError = std::move(wording);
    emit lastMirrorSyncErrorChanged();
}

std::optional<QString> WorkspaceMirrorSync::lastMirrorSyncError() const
{
    // An empty function stands for no error; otherwise the text is made anew at each call.
    return m_lastError ? std::optional(m_lastError()) : std::nullopt;
}

void WorkspaceMirrorSync::setSummary(const std::optional<MirrorSyncSummary>& summary)
{
    m_summary = summary;
    emit mirrorSummaryChanged();
}
