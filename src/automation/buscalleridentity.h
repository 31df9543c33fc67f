#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Which user a caller on the session bus belongs to, asked of the bus daemon without
// waiting for it: the question goes out as an asynchronous call, and the answer comes
// back on the event loop of the thread that owns this object. The answer is kept per
// unique name (a name is never given to another connection), at most maxKnown of
// them. So a service that serves only its own user never blocks the thread that serves
// the bus, however busy the bus is.
class BusCallerIdentity : public QObject {
    Q_OBJECT
public:
    static constexpr int maxKnown = 512;

    explicit BusCallerIdentity(QObject* parent = nullptr);

    // The user of the unique name when it is known already.
    std::optional<uint> knownUserOf(const QString& name) const;
    // Runs then with the name's user: at once when it is known, else when the daemon has
    // answered (none when it could not say). Calls waiting on one name share one
    // question and run in the order they came.
    void userOf(const QDBusConnection& bus, const QString& name, std::function<void(std::optional<uint>)> then);

private:
    QHash<QString, uint> m_known;
    QHash<QString, QList<std::function<void(std::optional<uint>)>>> m_waiting;
};
