#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "busanswer.h"
#include "buscalleridentity.h"
#include "busreplyto.h"

class BusCallLink;

// The object a service publishes on the session bus. It lives on the thread on which
// QtDBus reads the bus connection; the service that does the work stays on the main
// thread, and the two talk through a BusCallLink.
//
// Why it must live there: libdbus stops reading a connection while the messages it has
// received and that are still alive add up to more than 63 MiB (one call that large, or
// several large ones at once), and starts reading again when they are freed, from the
// thread that frees the last of them. QtDBus can switch its socket notifier back on only
// from its own thread; asked from another ("Socket notifiers cannot be enabled or
// disabled from another thread"), the notifier stays off and the connection never reads
// again: no later call is answered, and a second launch finds nobody to take its files.
// So every copy of a received call must be made and dropped on the connection's thread:
// a front answers there what it can decide at once (a refusal by size or by user), keeps
// the calls it hands on, gives the main thread only their arguments and a BusReplyTo,
// and sends the answer that comes back.
class BusCallFront : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    // mainSide: the service's object on the main thread, where onMain() runs work.
    explicit BusCallFront(QObject* mainSide);
    ~BusCallFront() override;

    // Moves this front to the thread of the bus connection and publishes it at path with
    // its scriptable slots. Main thread; again after withdraw() for another publish.
    bool publish(const QDBusConnection& bus, const QString& path);
    // Takes it off the bus; calls already under way are still answered.
    void withdraw();
    // For the main side as it goes: withdraws, stops posting to the main side, and
    // deletes this front on its own thread, answering the calls it still keeps with an
    // error.
    void dispose();

protected:
    // In a slot called over the bus: the call's answer comes later, through the handle
    // (from any thread).
    BusReplyTo keepCall();
    // Runs work on the main side's thread; false when that side has gone.
    bool onMain(std::function<void()> work);
    BusCallerIdentity& callers() { return m_callers; }

private:
    friend class BusReplyTo;
    // Sends the answer of a kept call, and drops the call. A second answer is ignored. An
    // answer the bus cannot carry (BusReplySize) goes as a limits-exceeded error instead.
    void answer(quint64 call, const BusAnswer& answer);

    struct Kept {
        QDBusMessage call;
        QDBusConnection bus;
    };
    std::shared_ptr<BusCallLink> m_link;
    BusCallerIdentity m_callers;
    std::map<quint64, Kept> m_kept;
    quint64 m_lastCall = 0;
    std::optional<QDBusConnection> m_bus;
    QString m_path;
};
