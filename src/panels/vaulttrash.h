#pragma once

#include <QString>
#include <functional>

#include "documents/vaultnoteref.h"
#include "workspace/asker.h"

class WorkspaceTab;
class WorkspaceViewModel;

// Deleting from the vault sidebar: a note, or a folder with everything in it, goes to
// the desktop's trash, from where the user can restore it; a folder only after the
// user confirmed it. The path is confined to the vault (no "..", no absolute path, no
// symbolic link leading out, never the vault folder itself). Before anything moves, the
// tabs that would close with it and hold unsaved edits are asked about (Save, Don't
// Save, Cancel): saved ones go to the trash with their edits, a Cancel or a save that
// fails moves nothing. Afterwards the tabs that showed what was deleted close and the
// index is read again. A failure goes to the view model's error text ("Failed to
// delete note: " and so on). Without a trash folder in the user's data folder (one that
// is missing is made, the data folder is not) nothing is moved anywhere and the error
// says so. Main thread only.
class VaultTrash {
public:
    // Given the tabs that are to close with what goes to the trash (those `closes`
    // picks), asks about their unsaved edits and saves those the user keeps; true when
    // they may go.
    using UnsavedEditsCheck = std::function<bool(const std::function<bool(const WorkspaceTab&)>& closes)>;

    // The asker puts the folder question; not owned, may be null (then folders are
    // not deleted). Without an unsaved-edits check nothing is asked (the caller has).
    VaultTrash(WorkspaceViewModel& viewModel, Asker* asker, UnsavedEditsCheck unsavedEdits = {});

    // True when the note went to the trash.
    bool deleteNote(const VaultNoteRef& note);
    // True when the folder went to the trash; false also when the user said no.
    bool deleteFolder(const QString& relativePath);

    // The question put before a folder goes to the trash.
    static Asker::Question folderQuestion(const QString& relativePath);

private:
    bool moveToTrash(const QString& relativePath, bool folder, const QString& failurePrefix);
    // Whether the tabs `closes` picks may close: their unsaved edits asked about.
    bool mayClose(const std::function<bool(const WorkspaceTab&)>& closes);
    // Asks about the unsaved edits of the tabs `shows` picks, moves the note or folder to
    // the trash and closes those tabs; whether it went.
    bool trashAndCloseTabs(const QString& relativePath, bool folder, const QString& failurePrefix,
                           const std::function<bool(const WorkspaceTab&)>& shows);

    WorkspaceViewModel& m_viewModel;
    Asker* m_asker;
    UnsavedEditsCheck m_unsavedEdits;
};
