#pragma once

#include <QString>
#include <QUuid>
#include <optional>

class WorkspaceViewModel;

// Renaming from the tab strip acts on the document of the tab that was double-clicked,
// whichever column is active: with the split editor, that tab may be the right
// column's while the workspace's active tab is the left one's.
namespace TabRename {

// The title to prefill the rename sheet with: the tab's document title; none for an id
// of no open tab.
std::optional<QString> titleOf(const WorkspaceViewModel& model, const QUuid& tabID);

// Why the tab's document cannot take the new title, or nothing when it can: a vault
// note's new name follows the vault's name rule (NoteNameRule); its own name, and the
// title of a document that is no vault note, are never refused.
std::optional<QString> problem(const WorkspaceViewModel& model, const QUuid& tabID, const QString& newTitle);

// Renames the tab's document (its note file and the links to it, in a vault) and leaves
// the active tab as it was. False for an id of no open tab.
bool rename(WorkspaceViewModel& model, const QUuid& tabID, const QString& newTitle);

} // namespace TabRename
