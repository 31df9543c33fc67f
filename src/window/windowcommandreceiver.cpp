/*
 * Carries window commands from the bus to the handlers of one window. Each command passes a
 * visibility check, the routing rule, the accepted signal and the handler lookup, and then runs
 * directly or through the gate. Handler and gate are looked up on arrival, so both can be set or
 * replaced after construction.
 */
#include "windowcommandreceiver.h"

#include "commandrouting.h"
#include "editorwindows.h"

#include <QPointer>
#include <QWidget>

WindowCommandReceiver::WindowCommandReceiver(QWidget* root, std::function<std::optional<WindowID>()> knownID)
    : QObject(root)
    , m_root(root)
    , m_knownID(std::move(knownID))
{
    for (const QString& name : CommandRouting::commandNames())
        CommandBus::shared().observe(name, this, [this](const CommandNotification& n) { receive(n); });
}

void WindowCommandReceiver::setHandler(const QString& name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
}

void WindowCommandReceiver::receive(const CommandNotification& notification)
{
    QWidget* window = m_root->window();
    if (!window || !window->isVisible())
        return;
    const CommandRouting::Receiver receiver{m_knownID(), WindowIdentity::of(window)};
    if (!CommandRouting::shouldHandle(notification.name, notification.userInfo, receiver,
                                      EditorWindows::shared().routingState()))
        return;
    // A slot connected to accepted may delete this receiver; the guard is tested before any member
    // is touched again.
    QPointer<WindowCommandReceiver> guard(this);
    emit accepted(notification.name, notification);
    if (!guard)
        return;
    const auto handler = m_handlers.constFind(notification.name);
    if (handler == m_handlers.constEnd())
        return;
    // Decided now, for the window that was key when the command came; run in its turn.
    // One that waited behind a close of the window goes with the window.
    const auto run = [guard, handler = *handler, notification] {
        // The gate may run this much later, so the receiver and the window's visibility are
        // checked afresh. The handler was copied into the closure: replacing it in m_handlers
        // meanwhile does not affect a waiting command.
        if (guard && guard->m_root->window() && guard->m_root->window()->isVisible())
            handler(notification);
    };
    if (m_gate)
        m_gate(run);
    else
        run();
}
