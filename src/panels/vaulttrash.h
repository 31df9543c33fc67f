#pragma once

#include <QString>

#include "documents/vaultnoteref.h"
#include "workspace/asker.h"

class WorkspaceViewModel;

// Deleting from the vault sidebar: a note, or a folder with everything in it, goes to
// the desktop's trash, from where the user can restore it; a folder only after the
// user confirmed it. The path is confined to the vault (no "..", no absolute path, no
// symbolic link leading out, never the vault folder itself). Afterwards the tabs that
// showed what was deleted close and the index is read again. A failure goes to the
// view model's error text ("Failed to delete note: " and so on). Without a trash
// folder in the user's data folder (one that is missing is made, the data folder is
// not) nothing is moved anywhere and the error says so. Main thread only.
class VaultTrash {
public:
    // The asker puts the folder question; not owned, may be null (then folders are
    // not deleted).
    VaultTrash(WorkspaceViewModel& viewModel, Asker* asker);

    // True when the note went to the trash.
    bool deleteNote(const VaultNoteRef& note);
    // True when the folder went to the trash; false also when the user said no.
    bool deleteFolder(const QString& relativePath);

    // The question put before a folder goes to the trash.
    static Asker::Question folderQuestion(const QString& relativePath);

private:
    bool moveToTrash(const QString& relativePath, bool folder, const QString& failurePrefix);

    WorkspaceViewModel& m_viewModel;
    Asker* m_asker;
};
