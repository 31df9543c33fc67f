#pragma once

#include <functional>

class QWidget;
class TextEditView;
class WorkspaceViewModel;
struct BundleTemplate;

// The template gallery as the window's hosted sheet: using a built-in template opens it
// as a new document, inserting merges it into the current one, and an installed
// template file opens in the window's workspace. Registered once; later calls do nothing.
namespace TemplateGallerySheets {

// The editor of the active column of the window (the sheet's parent) the gallery is
// presented over; null when it has none.
using ActiveEditor = std::function<TextEditView*(QWidget* window)>;
void registerViews(ActiveEditor activeEditor);

// Merges a built-in template into the workspace's current document (the document the
// given editor shows, when it shows one) at the start of the editor's selection or,
// without an editor, at the end of the document's content, and binds the document to
// the template. The text and the binding change as one step of the editor's undo
// history: Undo leaves the document as it was, binding included. The document is then modified while it differs from its saved state.
// Nothing happens when the template's text cannot be read.
void insertBundleTemplateIntoEditor(WorkspaceViewModel& workspace, TextEditView* editor, const BundleTemplate& row);

// Opens a built-in template as a new unsaved document bound to it, titled from its front
// matter; it counts as modified until it is saved. False, and nothing opened, when the
// template's text cannot be read.
bool useBundleTemplate(WorkspaceViewModel& workspace, const BundleTemplate& row);

} // namespace TemplateGallerySheets
