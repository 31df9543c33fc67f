/*
 * Serves a tab rename in three separate calls: the title to start from, the check of the new one,
 * and the rename itself. Each finds the tab by its ID again, so a tab closed in between gives an
 * empty result or false instead of a stale object.
 */
#include "tabrename.h"

#include "documents/markdowndocument.h"
#include "documents/notenamerule.h"
#include "documents/workspacetab.h"
#include "foundation/textrules.h"
#include "workspace/workspaceviewmodel.h"

namespace TabRename {

namespace {

// Returns a copy, which stays usable while selecting and renaming change the model's tabs.
std::optional<WorkspaceTab> tabWithID(const WorkspaceViewModel& model, const QUuid& tabID)
{
    for (const WorkspaceTab& tab : model.openTabs())
        if (tab.id() == tabID)
            return tab;
    return std::nullopt;
}

} // namespace

std::optional<QString> titleOf(const WorkspaceViewModel& model, const QUuid& tabID)
{
    const auto tab = tabWithID(model, tabID);
    if (!tab)
        return std::nullopt;
    return tab->document()->title();
}

std::optional<QString> problem(const WorkspaceViewModel& model, const QUuid& tabID, const QString& newTitle)
{
    const auto tab = tabWithID(model, tabID);
    // Trimming makes "Plan " count as the unchanged title "Plan", so it is not checked against the
    // rule.
    if (!tab || !model.activeVault() || !tab->noteRef()
        || TextRules::trimmedWhitespaceAndNewlines(newTitle) == tab->document()->title())
        return std::nullopt;
    return NoteNameRule::problem(newTitle);
}

bool rename(WorkspaceViewModel& model, const QUuid& tabID, const QString& newTitle)
{
    const auto target = tabWithID(model, tabID);
    if (!target)
        return false;
    const std::optional<WorkspaceTab> previous = model.activeTab();
    if (previous && previous->id() == tabID) {
        model.renameActiveDocument(newTitle);
        return true;
    }
    // The workspace renames its active document: the tab is made active for the rename
    // only, then the tab that was active before is shown again.
    model.selectTab(*target);
    model.renameActiveDocument(newTitle);
    if (previous)
        if (const auto still = tabWithID(model, previous->id()))
            model.selectTab(*still);
    return true;
}

} // namespace TabRename
