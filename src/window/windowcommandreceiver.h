#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "foundation/commandbus.h"
#include "windowidentity.h"

class QWidget;

// Hears every window command on the CommandBus for one window root and lets through
// those the routing rule (CommandRouting) gives this window, to the handler registered
// for the name. A command that this window takes but has no handler for yet does
// nothing. Main thread only.
class WindowCommandReceiver : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const CommandNotification&)>;

    // `root` is the window root; `knownID` gives the identity the root has recorded
    // for its window (none while it does not know it yet).
    WindowCommandReceiver(QWidget* root, std::function<std::optional<WindowID>()> knownID);

    void setHandler(const QString& name, Handler handler);
    // Runs the handlers of the commands this window takes: at once, or later in the
    // order they came (while the window holds its tabs). Without one they run at once.
    using Gate = std::function<void(std::function<void()> run)>;
    void setGate(Gate gate) { m_gate = std::move(gate); }

signals:
    // Every command this window takes, before its handler runs.
    void accepted(const QString& name, const CommandNotification& notification);

private:
    void receive(const CommandNotification& notification);

    QWidget* m_root = nullptr;
    std::function<std::optional<WindowID>()> m_knownID;
    QHash<QString, Handler> m_handlers;
    Gate m_gate;
};
