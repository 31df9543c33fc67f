/*
 * Keeps commands in one list that registration scans for an equal id and a search scans for
 * matching text.
 */
#include "commandregistry.h"

#include "foundation/textrules.h"

CommandRegistry& CommandRegistry::shared()
{
    static CommandRegistry registry;
    return registry;
}

void CommandRegistry::registerCommand(const AppCommand& command)
{
    for (AppCommand& existing : m_commands) {
        if (existing.id == command.id) {
            existing = command;
            return;
        }
    }
    // No id matched, so ids stay unique; the comparison is case-sensitive, so "Save" and "save"
    // would be two commands.
    m_commands.append(command);
}

QList<AppCommand> CommandRegistry::filter(const QString& query) const
{
    const QString needle = TextRules::trimmedWhitespaceAndNewlines(query.toLower());
    if (needle.isEmpty())
        return m_commands;
    QList<AppCommand> out;
    for (const AppCommand& c : m_commands) {
        // The needle is already lower case, so each text is lowered to match; the optional
        // category is checked before it is dereferenced.
        if (c.title.toLower().contains(needle) || c.id.toLower().contains(needle)
            || (c.category && c.category->toLower().contains(needle)))
            out.append(c);
    }
    return out;
}
