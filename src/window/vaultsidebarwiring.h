#pragma once

class ContentView;
class VaultSidebarView;

// Puts the vault sidebar into the window's sidebar place and wires it to the window:
// its inputs follow the workspace, the settings, the mirror sync and the platform
// client; its gestures go to the workspace and the window's own actions. Returns the
// sidebar (owned by the place).
VaultSidebarView* installVaultSidebar(ContentView& view);

// The sidebar of a window, if it has one.
VaultSidebarView* vaultSidebarOf(const ContentView& view);
