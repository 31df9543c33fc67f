#include "windowscriptingaccess.h"

#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "window/contentview.h"
#include "window/editorwindows.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

#include <QDesktopServices>
#include <QUrl>

std::optional<TextRange> WindowScriptingAccess::selection(const WorkspaceViewModel& model) const
{
    for (MainWindow* window : EditorWindows::shared().windows()) {
        ContentView* content = window ? window->contentView() : nullptr;
        if (!content || content->viewModel() != &model)
            continue;
        // The column the user works in, when it shows the window's current document.
        const TextEditView* editor = content->activeEditor();
        if (editor && editor->textView() && editor->document() == model.document())
            return editor->textView()->selectedRange();
        return std::nullopt;
    }
    return std::nullopt;
}

void WindowScriptingAccess::openWithSystem(const QString& path)
{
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
