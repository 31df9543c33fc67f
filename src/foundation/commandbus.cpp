/*
 * Delivers named notifications through one Qt signal: a post becomes an emission of posted, and an
 * observer is a connection that filters by name. Emission happens in the thread the bus lives in,
 * at once when post is called there, otherwise through that thread's event loop. Numbers in the
 * user-info map are read by type, without converting texts.
 */
#include "commandbus.h"

#include <QCoreApplication>
#include <QThread>
#include <limits>

CommandBus& CommandBus::shared()
{
    static CommandBus* bus = [] {
        auto* b = new CommandBus;
        // The first call may come from a worker thread; without the move, queued posts would wait
        // on that thread's event loop.
        if (auto* app = QCoreApplication::instance())
            b->moveToThread(app->thread());
        return b;
    }();
    return *bus;
}

void CommandBus::post(const QString& name, QObject* object, const QVariantMap& userInfo)
{
    CommandNotification n{name, object, userInfo};
    if (QThread::currentThread() == thread()) {
        emit posted(n);
        return;
    }
    // The lambda holds its own copy of n, since the caller's arguments may be gone by delivery;
    // its QPointer reads null if the object was destroyed meanwhile.
    QMetaObject::invokeMethod(
        this, [this, n] { emit posted(n); }, Qt::QueuedConnection);
}

QMetaObject::Connection CommandBus::observe(const QString& name, const QObject* context,
                                            std::function<void(const CommandNotification&)> handler)
{
    return connect(this, &CommandBus::posted, context,
                   [name, handler = std::move(handler)](const CommandNotification& n) {
                       if (n.name == name)
                           handler(n);
                   });
}

namespace UserInfo {
std::optional<qint64> integer(const QVariantMap& userInfo, const QString& key)
{
    const auto found = userInfo.constFind(key);
    if (found == userInfo.constEnd())
        return std::nullopt;
    switch (found->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long: return found->toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong value = found->toULongLong();
        // 9223372036854775808 (2^63) would turn negative in the cast, so it counts as absent.
        if (value > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value);
    }
    default: return std::nullopt;
    }
}
} // namespace UserInfo
