#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

struct CommandNotification {
    QString name;
    QPointer<QObject> object;
    QVariantMap userInfo;
};

namespace UserInfo {
// A user-info value that is an integer (a text, a fraction or a flag counts as absent).
std::optional<qint64> integer(const QVariantMap& userInfo, const QString& key);
} // namespace UserInfo

// The application's one notification centre: named notifications with an optional
// object and a user-info map, delivered on the main thread. A post from another
// thread is delivered later on the main thread.
class CommandBus : public QObject {
    Q_OBJECT
public:
    static CommandBus& shared();

    void post(const QString& name, QObject* object = nullptr, const QVariantMap& userInfo = {});

    // Calls handler for every notification named name while context lives.
    QMetaObject::Connection observe(const QString& name, const QObject* context,
                                    std::function<void(const CommandNotification&)> handler);

signals:
    void posted(const CommandNotification& notification);

private:
    CommandBus() = default;
};
