#pragma once

#include <QString>
#include <functional>

#include "documents/vaultnoteref.h"

// What the rows of the vault tree hand to the window. A folder path is relative to
// the vault, "/"-joined, without leading or trailing "/"; "" is the vault root.
struct VaultTreeCallbacks {
    std::function<void(const VaultNoteRef&)> onSelectNote; // single click on a note
    std::function<void(const VaultNoteRef&)> onDoubleClickNote;
    std::function<void(const QString&)> onCreateNoteIn;
    std::function<void(const QString&)> onCreateFolderIn;
    std::function<void(const VaultNoteRef&)> onRenameNote;
    std::function<void(const VaultNoteRef&)> onDeleteNote;
    std::function<void(const QString&)> onRenameFolder;
    std::function<void(const QString&)> onDeleteFolder;
};
