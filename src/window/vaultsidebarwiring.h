#pragma once

class ContentView;
class VaultSidebarView;
struct VaultNoteRef;
class QString;

// Puts the vault sidebar into the window's sidebar place and wires it to the window:
// its inputs follow the workspace, the settings, the mirror sync and the platform
// client; its gestures go to the workspace and the window's own actions. Returns the
// sidebar (owned by the place).
VaultSidebarView* installVaultSidebar(ContentView& view);

// The sidebar of a window, if it has one.
VaultSidebarView* vaultSidebarOf(const ContentView& view);

// The rename requests of the sidebar's context menus. They ask for the new name in the
// window's rename sheets, which take them over; until then they say in the log that
// renaming from the sidebar waits for those sheets.
void requestNoteRenameFromSidebar(ContentView& view, const VaultNoteRef& note);
void requestFolderRenameFromSidebar(ContentView& view, const QString& relativePath);
