#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "documents/mirrorsyncsummary.h"
#include "foundation/timestamp.h"

class TessaramindService;
class WorkspaceViewModel;

// The outcome of a window's vault mirror sync.
enum class MirrorSyncState {
    idle, // no run yet, or the last one did not start because no workspace is bound
    syncing, // a run is in progress
    success, // push and pull both succeeded
    partial, // exactly one of push and pull succeeded
    failure, // the vault is not in indexed mode, or push and pull both failed
};

// Mirrors one window's open vault into its bound cloud workspace: pushes every note
// (text, links, properties), then pulls the workspace's notes back into the vault, and
// publishes the outcome. The window's errors go to the view model's errorMessage, the
// per-note push times to its note-sync record. One per window: of() makes it on first
// use as a child of the view model, so it goes with the window. Main thread only.
class WorkspaceMirrorSync : public QObject {
    Q_OBJECT
    Q_PROPERTY(MirrorSyncState mirrorSyncState READ mirrorSyncState NOTIFY mirrorSyncStateChanged)
    Q_PROPERTY(std::optional<Timestamp> lastMirrorSyncAt READ lastMirrorSyncAt NOTIFY lastMirrorSyncAtChanged)
    Q_PROPERTY(std::optional<QString> lastMirrorSyncError READ lastMirrorSyncError NOTIFY lastMirrorSyncErrorChanged)
    Q_PROPERTY(std::optional<MirrorSyncSummary> mirrorSummary READ mirrorSummary NOTIFY mirrorSummaryChanged)

public:
    // The service is not owned and must outlive the sync.
    WorkspaceMirrorSync(WorkspaceViewModel& model, TessaramindService& service);

    // The window's sync, made with the shared client on first use.
    static WorkspaceMirrorSync& of(WorkspaceViewModel& model);

    MirrorSyncState mirrorSyncState() const { return m_state; }
    const std::optional<Timestamp>& lastMirrorSyncAt() const { return m_lastSyncAt; }
    // The error detail of the last run, worded in the interface language of the moment
    // (a language switch words it anew).
    std::optional<QString> lastMirrorSyncError() const;
    const std::optional<MirrorSyncSummary>& mirrorSummary() const { return m_summary; }
    bool isRunning() const { return m_running; }

    // Runs one sync of the active vault; the outcome is in the fields above and in the
    // view model. Not started (and the reason in errorMessage) without a bound
    // workspace, for a vault that is not in indexed mode, and while its index is still
    // being built; a call while a run is under way is ignored. The future ends with the
    // run (at once when none starts).
    QFuture<void> syncActiveVaultMirror();

    // "Last sync: 5 min. ago" for the inspector; nothing before the first finished run.
    std::optional<QString> lastMirrorSyncDescription(Timestamp now = Timestamp::now()) const;

signals:
    void mirrorSyncStateChanged(MirrorSyncState state);
    void lastMirrorSyncAtChanged();
    void lastMirrorSyncErrorChanged();
    void mirrorSummaryChanged();

private:
    void setState(MirrorSyncState state);
    void setLastSyncAt(const std::optional<Timestamp>& at);
    // Sets the error detail by the words it is made of, looked up when it is read;
    // none when `wording` is empty.
    void setLastError(std::function<QString()> wording);
    // A message of the run: an alert of the window for the window's own runs, the log
    // for a script's (whose answer carries the outcome).
    void report(const QString& message);
    void setSummary(const std::optional<MirrorSyncSummary>& summary);

    QPointer<WorkspaceViewModel> m_model;
    TessaramindService& m_service;
    MirrorSyncState m_state = MirrorSyncState::idle;
    std::optional<Timestamp> m_lastSyncAt;
    std::function<QString()> m_lastError;
    bool m_reportToWindow = true;
    std::optional<MirrorSyncSummary> m_summary;
    bool m_running = false;
};
