#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

#include "documents/plaintextsniffer.h"

class Asker;
class WorkspaceFilePicker;
class WorkspaceViewModel;

// The two panes of the split editor; the editor that is not split is named "single".
enum class SplitColumn { left, right };

// What the window root lends to the parts that act for it (opening, saving, the
// unsaved-changes guards): its workspace, the asker of its alerts, the file panels,
// its error alert and what it reaches outside the program. Tests put in their own.
struct WindowServices {
    WorkspaceViewModel* viewModel = nullptr;
    Asker* asker = nullptr;
    WorkspaceFilePicker* filePicker = nullptr;
    // The window's error alert.
    std::function<void(const QString& message)> showError;
    // Opens a file in the desktop's default application for it.
    std::function<bool(const QString& path)> openWithDefaultApplication;
    // DOCX or XLSX to Markdown through the conversion library; none when it fails.
    std::function<std::optional<QString>(FileOpenResult kind, const QString& path)> convertToMarkdown;
    // The current time (template dates).
    std::function<QDateTime()> now;
};

// The window state the file operations read and write besides the workspace's.
struct WindowFileState {
    // The split editor: the pane with the focus and the tab of the right pane.
    SplitColumn activeSplitColumn = SplitColumn::left;
    std::optional<QUuid> secondaryTabID;
    // True while the Save As panel is up; a second Save As is ignored meanwhile.
    bool isSavePanelOpen = false;
};
