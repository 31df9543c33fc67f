#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "documents/textrange.h"

class MarkdownDocument;
class WorkspaceViewModel;

// What the scripting bridge needs of the windows and the desktop that the models below
// it cannot give: the live selection of the editor that shows a window's document and
// the desktop's own opening of a file. The application hands one to the
// bridge at start; without one the bridge falls back to what the documents record.
class ScriptingWindowAccess {
public:
    virtual ~ScriptingWindowAccess() = default;

    // The note the keys of the model's window go to: the one its active column shows
    // (the right column's while that is the active one); null when no window shows the
    // model, and then the bridge takes the model's current document.
    virtual std::shared_ptr<MarkdownDocument> frontDocument(const WorkspaceViewModel&) const { return nullptr; }
    // The selection (a caret is an empty range) of the editor that shows the model's
    // front document, in UTF-16 units of its content; none when no editor shows it.
    virtual std::optional<TextRange> selection(const WorkspaceViewModel& model) const = 0;
    // Opens the file with the desktop's application for it, for when no window is there.
    virtual void openWithSystem(const QString& path) = 0;
    // Why the window of the model takes no change to its tabs or notes now (it waits to
    // close a note, or asks about unsaved edits); none when it takes them.
    virtual std::optional<QString> busyReason(const WorkspaceViewModel& model) const = 0;
};
