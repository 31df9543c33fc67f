#pragma once

// The cloud views as the window's hosted sheets: the mirror workspace picker over the
// window's vault (a pick binds the vault and starts its mirror sync) and the account
// status over the shared platform client. Registered once; later calls do nothing.
namespace CloudSheets {
void registerViews();
}
