#pragma once

#include "automation/scriptingwindowaccess.h"

// The scripting bridge's view of the editor windows: the note of a window's active
// column, the one its keys go to, with that editor's selection, and the desktop's
// opening of files.
class WindowScriptingAccess : public ScriptingWindowAccess {
public:
    std::shared_ptr<MarkdownDocument> frontDocument(const WorkspaceViewModel& model) const override;
    std::optional<TextRange> selection(const WorkspaceViewModel& model) const override;
    void openWithSystem(const QString& path) override;
    std::optional<QString> busyReason(const WorkspaceViewModel& model) const override;
};
