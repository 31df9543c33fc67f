/*
 * Finds the user behind a bus name from a cache, or by one asynchronous question to the daemon
 * whose answer goes to every callback waiting on that name. m_known and m_waiting have no lock, so
 * calls belong on the owning thread.
 */
#include "buscalleridentity.h"

#include "automationlog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

BusCallerIdentity::BusCallerIdentity(QObject* parent)
    : QObject(parent)
{
}

std::optional<uint> BusCallerIdentity::knownUserOf(const QString& name) const
{
    const auto known = m_known.constFind(name);
    if (known == m_known.cend())
        return std::nullopt;
    return *known;
}

void BusCallerIdentity::userOf(const QDBusConnection& bus, const QString& name,
                               std::function<void(std::optional<uint>)> then)
{
    // A known name runs then before userOf returns, so the caller must be ready for that.
    if (const std::optional<uint> known = knownUserOf(name)) {
        then(known);
        return;
    }
    QList<std::function<void(std::optional<uint>)>>& waiting = m_waiting[name];
    waiting.append(std::move(then));
    if (waiting.size() > 1)
        return; // the question is out already
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    ask << name;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        const QDBusPendingReply<uint> reply = *answered;
        std::optional<uint> uid;
        if (reply.isValid()) {
            uid = reply.value();
            // At the limit the whole cache goes, not one entry; a dropped name is simply asked
            // again.
            if (m_known.size() >= maxKnown)
                m_known.clear();
            m_known.insert(name, *uid);
        } else {
            // A failure is not kept, so the next call for the name asks anew.
            qCWarning(lcAutomation).noquote() << "The bus did not name the user of" << name + u':'
                                              << reply.error().message();
        }
        // Taken out before the callbacks run, so one that calls userOf again never changes the
        // list being walked.
        const QList<std::function<void(std::optional<uint>)>> waiters = m_waiting.take(name);
        for (const auto& waiter : waiters)
            waiter(uid);
    });
}
