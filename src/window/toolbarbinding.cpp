/*
 * The constructor does nearly all the work: it creates the toolbar and the dictation controller,
 * then connects both directions. Requests from the toolbar and the status strip go to the
 * ContentView, mostly as dialogs, sheets or direct calls. State comes back through change signals
 * of the view model, the settings, the editor and the shared services. Since such signals tell
 * only of later changes, the document, the loading state, the autocomplete wait and the split
 * state are also pushed once by hand.
 */
#include "toolbarbinding.h"

#include <QPointer>

#include "splitviewcontroller.h"

#include "cloud/autocompleteprovider.h"
#include "cloud/cloudsyncmanager.h"
#include "contentview.h"
#include "dictationcontroller.h"
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "editorstatusstrip.h"
#include "editorwindows.h"
#include "foundation/commandbus.h"
#include "platform/workspacemirrorsync.h"
#include "settings/appsettings.h"
#include "splitviewcontroller.h"
#include "toolbarsecondtier.h"
#include "windowtoolbar.h"
#include "workspace/workspaceviewmodel.h"

#include <QLayout>

// The binding is a child of the view and is deleted with it, which is why it can hold the view by
// plain reference.
ToolbarBinding::ToolbarBinding(ContentView& view)
    : QObject(&view)
    , m_view(view)
{
    WorkspaceViewModel* model = view.viewModel();
    m_toolbar = new WindowToolbar(view.toolbarSlot());
    // The slot must already have a layout when the binding is made.
    view.toolbarSlot()->layout()->addWidget(m_toolbar);
    m_dictation = new DictationController(&view, view.editorColumn(), this);

    // The toolbar's requests.
    using Kind = HostedSheet::Kind;
    connect(m_toolbar, &WindowToolbar::openRequested, &view, &ContentView::openDocumentFromDialog);
    connect(m_toolbar, &WindowToolbar::openVaultRequested, &view, &ContentView::openVaultFromDialog);
    connect(m_toolbar, &WindowToolbar::repositoryRequested, &view, [&view] {
        view.setRepositoryInitialMode(RepositoryAccessMode::tessaramind);
        view.presentHostedSheet(Kind::repository, int(RepositoryAccessMode::tessaramind));
    });
    connect(m_toolbar, &WindowToolbar::templateGalleryRequested, &view,
            [&view] { view.presentHostedSheet(Kind::templateGallery); });
    connect(m_toolbar, &WindowToolbar::exportRequested, &view, [model] { model->setShowExportPanel(true); });
    connect(m_toolbar, &WindowToolbar::saveRequested, &view, &ContentView::saveDocument);
    // Undo and Redo act on this window's editor, wherever the keyboard is.
    m_toolbar->historyTarget = [view = QPointer<ContentView>(&view)]() -> QObject* {
        return view ? view->activeEditor()->textView() : nullptr;
    };
    // showSettings is a hook that may be unset; it is tested at each click, and without it the
    // click does nothing.
    connect(m_toolbar, &WindowToolbar::settingsRequested, &view, [] {
        if (EditorWindows::shared().showSettings)
            EditorWindows::shared().showSettings();
    });
    ToolbarSecondTier* tier = m_toolbar->secondTier();
    connect(tier, &ToolbarSecondTier::quickSwitcherRequested, &view,
            [&view] { view.presentHostedSheet(Kind::quickSwitcher); });
    connect(tier, &ToolbarSecondTier::globalSearchRequested, &view,
            [&view] { view.presentHostedSheet(Kind::globalSearch); });
    connect(tier, &ToolbarSecondTier::commandPaletteRequested, &view,
            [&view] { view.presentHostedSheet(Kind::commandPalette); });
    connect(tier, &ToolbarSecondTier::skillBrowserRequested, &view,
            [&view] { view.presentHostedSheet(Kind::skillBrowser); });
    // The find bar of the active column (ActiveColumnStatus lights the button while that
    // bar is shown).
    connect(tier, &ToolbarSecondTier::findToggleRequested, &view, [&view] { view.activeEditor()->toggleFindBar(); });
    connect(tier, &ToolbarSecondTier::splitToggleRequested, &view, &ContentView::toggleSplitView);
    connect(view.splitView(), &SplitViewController::changed, this, &ToolbarBinding::refreshSplitState);
    connect(tier, &ToolbarSecondTier::dictationRequested, m_dictation, &DictationController::start);
    // The autocomplete switch turns into a spinner while a suggestion request waits.
    AutocompleteProvider& suggestions = AutocompleteProvider::shared();
    connect(&suggestions, &AutocompleteProvider::waitingForResponseChanged, tier,
            &ToolbarSecondTier::setAutocompleteWaiting);
    // The provider is shared and may already be waiting when this window is made; without this
    // read the switch would look idle until the next change.
    tier->setAutocompleteWaiting(suggestions.isWaitingForResponse());
    connect(m_dictation, &DictationController::unavailable, &view, &ContentView::showAutocompleteToast);

    // What the toolbar shows.
    connect(model, &WorkspaceViewModel::documentChanged, this,
            [this, model] { m_toolbar->setDocument(model->document()); });
    // Tabs, vault notes and settings are treated as possible causes of a changed split state; each
    // one makes the binding ask the view again.
    connect(model, &WorkspaceViewModel::openTabsChanged, this, &ToolbarBinding::refreshSplitState);
    connect(model, &WorkspaceViewModel::vaultNotesChanged, this, &ToolbarBinding::refreshSplitState);
    connect(&AppSettings::shared(), &AppSettings::changed, this, &ToolbarBinding::refreshSplitState);
    m_toolbar->setDocument(model->document());
    EditorTextView* editor = view.editor()->textView();
    // Text is coming in while either the model loads or the editor still takes in text. Both are
    // read again at each signal, as one can end before the other: if the model finishes while the
    // editor is still loading, the toolbar stays in its loading state.
    const auto textComingIn = [this, model, editor] {
        m_toolbar->setTextComingIn(model->isLoading() || editor->isLoadingText());
    };
    connect(model, &WorkspaceViewModel::isLoadingChanged, this, textComingIn);
    connect(editor, &EditorTextView::textLoadingChanged, this, textComingIn);
    // Sets the state for a load that began before the connections were made.
    textComingIn();
    refreshSplitState();

    // What the status bar shows of the window (ActiveColumnStatus shows what it says of
    // the active column's document).
    EditorStatusStrip* strip = view.statusStrip();
    connect(strip, &EditorStatusStrip::errorAlertRequested, &view, &ContentView::showErrorAlert);
    connect(strip, &EditorStatusStrip::jsonJumpRequested, &view, [&view](qint64 line) {
        // Addressed to the active column's editor, whose document the check describes.
        CommandBus::shared().post(CommandNames::jumpToLine, view.activeEditor()->textView(),
                                  {{QStringLiteral("line"), line}});
    });
    // The strip is the context object, so the connection ends with it. With no active vault the
    // name is cleared by passing nullopt.
    connect(model, &WorkspaceViewModel::activeVaultChanged, strip, [strip, model] {
        const auto& vault = model->activeVault();
        strip->setVaultName(vault ? std::optional(vault->displayName) : std::nullopt);
    });
    WorkspaceMirrorSync& mirror = WorkspaceMirrorSync::of(*model);
    connect(&mirror, &WorkspaceMirrorSync::mirrorSummaryChanged, strip,
            [strip, &mirror] { strip->setMirrorSummary(mirror.mirrorSummary()); });
    // Auto-save is tested at each edit, so switching it takes effect with the next change of text,
    // with no reconnecting.
    connect(view.editor(), &TextEditView::textChanged, this, [model] {
        if (AppSettings::shared().autoSave())
            CloudSyncManager::shared().documentDidChange(model->document());
    });
}

// Both flags are computed by the view and passed together, so the switch is not shown with one new
// and one old value.
void ToolbarBinding::refreshSplitState()
{
    m_toolbar->secondTier()->setSplitState(m_view.splitViewEffective(), m_view.splitToggleDisabled());
}
