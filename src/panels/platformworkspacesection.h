#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/workspacemirrorsync.h"
#include "settings/templatecolors.h"

class QLabel;
class QPushButton;
class StatusDot;

// The cloud workspace the open vault is mirrored into: its name, how the last mirror
// sync went (a coloured dot and a status text, the error detail of a failed run), and
// buttons to sync now and to remove the binding.
class PlatformWorkspaceSection : public QWidget {
    Q_OBJECT
public:
    struct State {
        QString workspaceName;
        std::optional<QString> lastSyncDescription;
        MirrorSyncState syncState = MirrorSyncState::idle;
        std::optional<QString> errorDetail;

        bool operator==(const State&) const = default;
    };

    PlatformWorkspaceSection(const State& state, const TemplateColors& colors, QWidget* parent = nullptr);

    std::function<void()> onSyncNow;
    std::function<void()> onUnbindWorkspace;

    // The status text: the syncing text while a run is under way, else the last sync's
    // description or "inspector.workspace.never_synced".
    static QString statusLabel(const State& state);
    static QColor dotColor(MirrorSyncState state);

    QPushButton* syncButton() const { return m_sync; }
    QPushButton* unbindButton() const { return m_unbind; }
    QLabel* statusLine() const { return m_status; }
    QLabel* errorLine() const { return m_error; }
    StatusDot* statusDot() const { return m_dot; }
    bool showsProgress() const;

private:
    QPushButton* m_sync = nullptr;
    QPushButton* m_unbind = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_error = nullptr;
    StatusDot* m_dot = nullptr;
    QWidget* m_progress = nullptr;
};
