#pragma once

#include <QList>
#include <QString>

#include "appcommand.h"

// The one list of commands the command palette offers, in the order of registration.
// Main thread only.
class CommandRegistry {
public:
    static CommandRegistry& shared();

    // Replaces a command with the same id in place, else appends.
    void registerCommand(const AppCommand& command);
    // Every command whose title, id or category holds the lower-cased, trimmed query
    // (plain substring test); all of them for a blank query.
    QList<AppCommand> filter(const QString& query) const;
    const QList<AppCommand>& commands() const { return m_commands; }
    void removeAll() { m_commands.clear(); }

private:
    QList<AppCommand> m_commands;
};
