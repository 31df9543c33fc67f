#include "panelsheets.h"

#include "contentview.h"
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
#include <QPointer>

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
    return view;
}

QWidget* makeCommandPalette(HostedSheet& sheet)
{
    auto* view =
        new CommandPaletteSheet([](const QString& query) { return CommandRegistry::shared().filter(query); }, &sheet);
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
