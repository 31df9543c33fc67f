#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "foundation/commandbus.h"

// Keeps every notification posted on the CommandBus while it lives.
class CommandRecorder : public QObject {
public:
    CommandRecorder()
    {
        connect(&CommandBus::shared(), &CommandBus::posted, this,
                [this](const CommandNotification& n) { m_posts.append(n); });
    }
    // The posts of one name, in order.
    QList<CommandNotification> posts(const QString& name) const
    {
        QList<CommandNotification> found;
        for (const CommandNotification& n : m_posts)
            if (n.name == name)
                found.append(n);
        return found;
    }
    int count(const QString& name) const { return int(posts(name).size()); }
    void clear() { m_posts.clear(); }

private:
    QList<CommandNotification> m_posts;
};
