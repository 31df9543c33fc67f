/*
 * Answers scripting questions about a workspace model by finding the editor window that shows it
 * and looking at that window's active editor. rootOf() makes the link from model to window, and
 * frontDocument() and selection() build on it; when no window holds the model they return nothing.
 * busyReason() makes its own pass over the windows.
 */
#include "windowscriptingaccess.h"

#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "window/contentview.h"
#include "window/editorwindows.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

// The root of the window that holds the model; null when none does.
ContentView* rootOf(const WorkspaceViewModel& model)
{
    // Models are matched by address, so an equal copy of a model finds no window.
    for (MainWindow* window : EditorWindows::shared().windows()) {
        ContentView* content = window ? window->contentView() : nullptr;
        if (content && content->viewModel() == &model)
            return content;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<MarkdownDocument> WindowScriptingAccess::frontDocument(const WorkspaceViewModel& model) const
{
    // The column the keys go to, Ctrl+S too.
    const ContentView* content = rootOf(model);
    const TextEditView* editor = content ? content->activeEditor() : nullptr;
    if (!editor || !editor->document())
        return nullptr;
    // The editor's document counts only while one of the model's tabs still holds it.
    for (const WorkspaceTab& tab : model.openTabs())
        if (tab.document() == editor->document())
            return editor->document();
    return nullptr;
}

std::optional<TextRange> WindowScriptingAccess::selection(const WorkspaceViewModel& model) const
{
    const ContentView* content = rootOf(model);
    const TextEditView* editor = content ? content->activeEditor() : nullptr;
    // Without a front document the comparison below falls back to the model's own document, so a
    // selection can still be reported when frontDocument() gives null.
    const std::shared_ptr<MarkdownDocument> front = frontDocument(model);
    // The column the user works in, when it shows the front document.
    if (editor && editor->textView() && editor->document() && editor->document() == (front ? front : model.document()))
        return editor->textView()->selectedRange();
    return std::nullopt;
}

void WindowScriptingAccess::openWithSystem(const QString& path)
{
    // Building the URL from a path keeps characters such as "#" part of the file name instead of
    // starting a fragment.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

std::optional<QString> WindowScriptingAccess::busyReason(const WorkspaceViewModel& model) const
{
    for (MainWindow* window : EditorWindows::shared().windows()) {
        ContentView* content = window ? window->contentView() : nullptr;
        if (!content || content->viewModel() != &model || !content->holdsItsTabs())
            continue;
        return QStringLiteral("The window is closing a note: it waits for the text typed into it, or asks the "
                              "user about unsaved edits. Try again once that is over");
    }
    return std::nullopt;
}
