#include "commandpalettesheet.h"

#include "settings/localizationbus.h"
#include "sheetrowmodel.h"

CommandPaletteSheet::CommandPaletteSheet(CommandsProvider commandsProvider, QWidget* parent)
    : SearchSheetBase(QStringLiteral("app.scrivletapp.command_palette"),
                      QStringLiteral("workspace.command_palette.placeholder"), QSize(560, 420), parent)
    , m_provider(std::move(commandsProvider))
{
    queryChanged(QString());
    // The commands' names follow the interface language, also while the palette is open.
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &SearchSheetBase::runAgain);
}

void CommandPaletteSheet::queryChanged(const QString& query)
{
    m_commands = m_provider ? m_provider(query) : QList<AppCommand>();
    std::vector<SheetRow> rows;
    rows.reserve(size_t(m_commands.size()));
    for (const AppCommand& command : std::as_const(m_commands))
        rows.push_back(
            {command.id, command.title, command.category.value_or(QString()), command.shortcut.value_or(QString())});
    this->rows()->setRows(std::move(rows));
}

void CommandPaletteSheet::rowChosen(int row)
{
    if (row < 0 || row >= m_commands.size())
        return;
    // The command may present something of its own: it runs before the palette goes.
    const AppCommand command = m_commands.at(row);
    if (command.run)
        command.run();
    dismiss();
}
