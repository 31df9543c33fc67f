#pragma once

#include "searchsheetbase.h"
#include "settings/appcommand.h"

#include <QList>
#include <functional>

// Runs a named command. The list is the provider's answer for the query as typed, asked
// again on every keystroke and when the interface language changes; a chosen command
// runs while the palette is still open, and the palette closes afterwards.
class CommandPaletteSheet : public SearchSheetBase {
    Q_OBJECT
public:
    using CommandsProvider = std::function<QList<AppCommand>(const QString& query)>;

    explicit CommandPaletteSheet(CommandsProvider commandsProvider, QWidget* parent = nullptr);

    const QList<AppCommand>& commands() const { return m_commands; }

protected:
    void queryChanged(const QString& query) override;
    void rowChosen(int row) override;

private:
    CommandsProvider m_provider;
    QList<AppCommand> m_commands;
};
