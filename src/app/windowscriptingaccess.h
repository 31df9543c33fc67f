#pragma once

#include "automation/scriptingwindowaccess.h"

// The scripting bridge's view of the editor windows: the selection of the editor that
// shows a window's current document, and the desktop's opening of files.
class WindowScriptingAccess : public ScriptingWindowAccess {
public:
    std::optional<TextRange> selection(const WorkspaceViewModel& model) const override;
    void openWithSystem(const QString& path) override;
    std::optional<QString> busyReason(const WorkspaceViewModel& model) const override;
};
