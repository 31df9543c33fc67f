#include "commandbus.h"

#include <QCoreApplication>
#include <QThread>

CommandBus& CommandBus::shared()
{
    static CommandBus* bus = [] {
        auto* b = new CommandBus;
        if (auto* app = QCoreApplication::instance())
            b->moveToThread(app->thread());
        return b;
    }();
    return *bus;
}

void CommandBus::post(const QString& name, QObject* object, const QVariantMap& userInfo)
{
    Notification n{name, object, userInfo};
    if (QThread::currentThread() == thread()) {
        emit posted(n);
        return;
    }
    QMetaObject::invokeMethod(this, [this, n] { emit posted(n); }, Qt::QueuedConnection);
}

QMetaObject::Connection CommandBus::observe(const QString& name, const QObject* context,
                                            std::function<void(const Notification&)> handler)
{
    return connect(this, &CommandBus::posted, context, [name, handler = std::move(handler)](const Notification& n) {
        if (n.name == name)
            handler(n);
    });
}
