#include "panelsheets.h"

#include "foundation/commandbus.h"
#include "panels/commandpalettesheet.h"
#include "panels/globalsearchsheet.h"
#include "panels/indexsearchprovider.h"
#include "panels/quickswitchersheet.h"
#include "foundation/safepath.h"
#include "foundation/textrules.h"
#include "settings/appsettings.h"
#include "settings/commandregistry.h"
#include "settings/vaultenumerationmode.h"
#include "vault/searchindex.h"
#include "workspace/hostedsheetframe.h"
#include "workspace/linkednotefinder.h"
#include "workspace/workspaceviewmodel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHash>
#include <QPointer>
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

void prepareFrame(QDialog& sheet, SearchSheetBase& view)
{
    sheet.installEventFilter(new FrameButtonsHider(&sheet));
    view.setDismiss([frame = QPointer<QDialog>(&sheet)] {
        if (frame)
            frame->accept();
    });
}

// The keys the menus show for a command; set when the views are registered.
PanelSheets::ShortcutText& shortcutTextOf()
{
    static PanelSheets::ShortcutText text;
    return text;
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

QWidget* makeQuickSwitcher(HostedSheetFrame& frame)
{
    QDialog& sheet = frame.dialog();
    WorkspaceViewModel* workspace = frame.workspace();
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
        if (!model)
            return;
        // A lazy tree lists no notes, and an index under way not all of them: a note of
        // that name at the vault root is opened rather than joined by a numbered copy.
        if (const std::optional<VaultDescriptor>& vault = model->activeVault()) {
            if (const auto root = SafePath::canonical(vault->path)) {
                const QStringList& skipped = AppSettings::shared().vaultScanSkipFolders();
                if (const std::optional<VaultNoteRef> existing = LinkedNoteFinder::atNamedPlace(
                        *root, TextRules::trimmedWhitespaceAndNewlines(name), std::nullopt,
                        QSet<QString>(skipped.cbegin(), skipped.cend()))) {
                    model->openNote(*existing, false);
                    return;
                }
            }
        }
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

QWidget* makeGlobalSearch(HostedSheetFrame& frame)
{
    QDialog& sheet = frame.dialog();
    WorkspaceViewModel* workspace = frame.workspace();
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
    QObject::connect(&SearchIndex::shared().events(), &SearchIndexEvents::published, view, &SearchSheetBase::runAgain);
    return view;
}

// The sheet that a command presents when that is all it does.
std::optional<HostedSheetFrame::Kind> sheetOf(const QString& name)
{
    using namespace CommandNames;
    using Kind = HostedSheetFrame::Kind;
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
AppCommand runningBeforeTheNextSheet(AppCommand command, HostedSheetFrame& frame)
{
    command.run = [run = std::move(command.run), palette = QPointer<QDialog>(&frame.dialog()), &frame] {
        QList<HostedSheetFrame::Kind> asked;
        const QMetaObject::Connection listening =
            QObject::connect(&CommandBus::shared(), &CommandBus::posted, [&](const CommandNotification& posted) {
                if (const auto kind = sheetOf(posted.name))
                    asked.append(*kind);
            });
        if (run)
            run();
        QObject::disconnect(listening);
        if (asked.isEmpty() || !palette)
            return;
        frame.presentAfterClosing(asked.constFirst());
    };
    return command;
}

QWidget* makeCommandPalette(HostedSheetFrame& frame)
{
    QDialog& sheet = frame.dialog();
    auto* view = new CommandPaletteSheet(
        [&frame](const QString& query) {
            QList<AppCommand> commands = CommandRegistry::shared().filter(query);
            for (AppCommand& command : commands) {
                // The keys the menus show for the same command, from their one table.
                if (command.shortcutCommandID && shortcutTextOf())
                    if (const QString keys = shortcutTextOf()(*command.shortcutCommandID); !keys.isEmpty())
                        command.shortcut = keys;
                command = runningBeforeTheNextSheet(std::move(command), frame);
            }
            return commands;
        },
        &sheet);
    prepareFrame(sheet, *view);
    return view;
}

} // namespace

namespace PanelSheets {

void registerViews(ShortcutText shortcutText)
{
    static const bool registered = [&shortcutText] {
        shortcutTextOf() = std::move(shortcutText);
        HostedSheetFrame::registerContent(HostedSheetFrame::Kind::quickSwitcher, makeQuickSwitcher);
        HostedSheetFrame::registerContent(HostedSheetFrame::Kind::globalSearch, makeGlobalSearch);
        HostedSheetFrame::registerContent(HostedSheetFrame::Kind::commandPalette, makeCommandPalette);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace PanelSheets
