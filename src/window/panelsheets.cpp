#include "panelsheets.h"

#include "appmenushortcuts.h"
#include "contentview.h"
#include "foundation/commandbus.h"
#include "hostedsheet.h"
#include "panels/commandpalettesheet.h"
#include "panels/globalsearchsheet.h"
#include "panels/indexsearchprovider.h"
#include "panels/quickswitchersheet.h"
#include "settings/commandregistry.h"
#include "settings/vaultenumerationmode.h"
#include "vault/searchindex.h"
#include "workspace/workspaceviewmodel.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <optional>

namespace {

// The sheets bring their own Done button: the frame's Close row is hidden once shown.
class FrameButtonsHider : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            for (auto* buttons : watched->findChildren<QDialogButtonBox*>(Qt::FindDirectChildrenOnly))
                buttons->hide();
        }
        return false;
    }
};

WorkspaceViewModel* workspaceOf(HostedSheet& sheet)
{
    auto* window = qobject_cast<ContentView*>(sheet.parentWidget());
    return window ? window->viewModel() : nullptr;
}

void prepareFrame(HostedSheet& sheet, SearchSheetBase& view)
{
    sheet.installEventFilter(new FrameButtonsHider(&sheet));
    view.setDismiss([frame = QPointer<HostedSheet>(&sheet)] {
        if (frame)
            frame->accept();
    });
}

bool isLazy(const WorkspaceViewModel& workspace)
{
    const auto& vault = workspace.activeVault();
    return vault && vault->enumerationMode == VaultEnumerationMode::lazyTree;
}

bool isIndexing(const WorkspaceViewModel& workspace)
{
    return workspace.indexBuildProgress().has_value();
}

// A sheet open while the vault is indexed (opened, switched to indexed mode, its file
// limit raised) says that it waits, and follows the vault's mode.
template <typename Sheet>
void followTheIndex(WorkspaceViewModel& workspace, Sheet& view)
{
    view.setWaiting(isIndexing(workspace));
    QObject::connect(&workspace, &WorkspaceViewModel::indexBuildProgressChanged, &view,
                     [&view, &workspace] { view.setWaiting(isIndexing(workspace)); });
    QObject::connect(&workspace, &WorkspaceViewModel::activeVaultChanged, &view,
                     [&view, &workspace] { view.setLazyMode(isLazy(workspace)); });
}

QWidget* makeQuickSwitcher(HostedSheet& sheet)
{
    WorkspaceViewModel* workspace = workspaceOf(sheet);
    if (!workspace)
        return nullptr;
    QPointer<WorkspaceViewModel> model(workspace);
    QuickSwitcherSheet::Fields fields;
    fields.notes = workspace->vaultNotes();
    fields.onSelect = [model](const VaultNoteRef& note) {
        if (model)
            model->openNote(note, false);
    };
    fields.onCreate = [model](const QString& name) {
        if (model)
            model->createNoteInVault(name);
    };
    fields.isLazyMode = isLazy(*workspace);
    fields.onEnableIndex = [model] {
        if (model)
            model->switchMode(VaultEnumerationMode::indexedVault);
    };
    auto* view = new QuickSwitcherSheet(std::move(fields), &sheet);
    prepareFrame(sheet, *view);
    followTheIndex(*workspace, *view);
    // The notes an index build publishes are filtered by the query as it stands.
    QObject::connect(workspace, &WorkspaceViewModel::vaultNotesChanged, view,
                     [view, workspace] { view->setNotes(workspace->vaultNotes()); });
    return view;
}

QWidget* makeGlobalSearch(HostedSheet& sheet)
{
    WorkspaceViewModel* workspace = workspaceOf(sheet);
    if (!workspace)
        return nullptr;
    QPointer<WorkspaceViewModel> model(workspace);
    GlobalSearchSheet::Fields fields;
    fields.resultsProvider = IndexSearchProvider::make(SearchIndex::shared(), &sheet);
    fields.onSelect = [model](const VaultNoteRef& note) {
        if (model)
            model->openNote(note, false);
    };
    fields.isLazyMode = isLazy(*workspace);
    fields.onEnableIndex = [model] {
        if (model)
            model->switchMode(VaultEnumerationMode::indexedVault);
    };
    auto* view = new GlobalSearchSheet(std::move(fields), &sheet);
    prepareFrame(sheet, *view);
    followTheIndex(*workspace, *view);
    // The query as it stands is asked again of each index the search index publishes.
    QObject::connect(&SearchIndex::shared().events(), &SearchIndexEvents::published, view,
                     &SearchSheetBase::runAgain);
    return view;
}

// The sheet that a command presents when that is all it does.
std::optional<HostedSheet::Kind> sheetOf(const QString& name)
{
    using namespace CommandNames;
    using Kind = HostedSheet::Kind;
    static const QHash<QString, Kind> sheets{
        {openQuickSwitcher, Kind::quickSwitcher},   {openGlobalSearch, Kind::globalSearch},
        {openCommandPalette, Kind::commandPalette}, {openActionPalette, Kind::actionPalette},
        {openSkillBrowser, Kind::skillBrowser},     {openTemplateBrowser, Kind::templateGallery},
        {newTemplate, Kind::templateGallery},
    };
    const auto found = sheets.constFind(name);
    return found == sheets.constEnd() ? std::nullopt : std::optional(*found);
}

// A palette command runs while the palette is still up. While the palette has the
// focus no editor window is the key window, so a command that asks for one of the
// key window's sheets reaches none; the palette's window presents that sheet once the
// palette has closed, as it would have had the command come without the palette.
AppCommand runningBeforeTheNextSheet(AppCommand command, const QPointer<HostedSheet>& palette)
{
    command.run = [run = std::move(command.run), palette] {
        QList<HostedSheet::Kind> asked;
        const QMetaObject::Connection listening =
            QObject::connect(&CommandBus::shared(), &CommandBus::posted, [&](const CommandNotification& posted) {
                if (const auto kind = sheetOf(posted.name))
                    asked.append(*kind);
            });
        if (run)
            run();
        QObject::disconnect(listening);
        auto* window = palette ? qobject_cast<ContentView*>(palette->parentWidget()) : nullptr;
        if (asked.isEmpty() || !window)
            return;
        QObject::connect(palette.data(), &QDialog::finished, window, [window, kind = asked.constFirst()] {
            QTimer::singleShot(0, window, [window, kind] { window->presentHostedSheet(kind); });
        });
    };
    return command;
}

QWidget* makeCommandPalette(HostedSheet& sheet)
{
    const QPointer<HostedSheet> palette(&sheet);
    auto* view = new CommandPaletteSheet(
        [palette](const QString& query) {
            QList<AppCommand> commands = CommandRegistry::shared().filter(query);
            for (AppCommand& command : commands) {
                // The keys the menus show for the same command, from their one table.
                if (command.shortcutCommandID)
                    if (const QString keys = AppMenuShortcuts::shortcutText(*command.shortcutCommandID);
                        !keys.isEmpty())
                        command.shortcut = keys;
                command = runningBeforeTheNextSheet(std::move(command), palette);
            }
            return commands;
        },
        &sheet);
    prepareFrame(sheet, *view);
    return view;
}

} // namespace

namespace PanelSheets {

void registerViews()
{
    static const bool registered = [] {
        HostedSheet::registerContent(HostedSheet::Kind::quickSwitcher, makeQuickSwitcher);
        HostedSheet::registerContent(HostedSheet::Kind::globalSearch, makeGlobalSearch);
        HostedSheet::registerContent(HostedSheet::Kind::commandPalette, makeCommandPalette);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace PanelSheets
