// The window root's part in moving notes to the trash: the notes that go are asked
// about with what was typed for them in.
#include "contentview.h"

#include "editor/heldinput.h"
#include "unsavedchangesguard.h"
#include "workspace/workspaceviewmodel.h"

bool ContentView::confirmTrashingTabs(const std::function<bool(const WorkspaceTab&)>& closes)
{
    // Keys and commands that wait for the text of a note that goes land first (its tab is
    // shown and its text brought in whole), so that they count as edits and a Save
    // writes them.
    QList<QUuid> holding;
    for (const WorkspaceTab& tab : m_viewModel->openTabs())
        if (closes(tab) && HeldInput::holds(tab.document().get()))
            holding.append(tab.id());
    for (const QUuid& id : std::as_const(holding))
        landHeldInputOf(id);
    QList<WorkspaceTab> closing;
    for (const WorkspaceTab& tab : m_viewModel->openTabs())
        if (closes(tab))
            closing << tab;
    return m_guard->confirmLosingTabs(closing);
}
