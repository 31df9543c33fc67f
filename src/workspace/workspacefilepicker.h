#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Asks the user for a file or folder in the window's modal open and save panels.
// Windows take one so that tests answer in place of the user; the window code
// provides the implementation over the desktop's file dialogs, which knows the window
// it is modal to. Every panel opens in the folder it is given (DialogFolder names it).
// Every chooser gives an absolute path, or nothing when the user cancels.
class WorkspaceFilePicker {
public:
    virtual ~WorkspaceFilePicker() = default;

    // One existing file, offered through the name filters ("Markdown (*.md *.markdown)").
    virtual std::optional<QString> openFilePath(const QStringList& nameFilters, const QString& folder) = 0;
    // One existing folder.
    virtual std::optional<QString> openFolderPath(const QString& folder) = 0;
    // The file to save to, proposing suggestedName; the first filter is preselected.
    // The panel itself asks before an existing file is replaced.
    virtual std::optional<QString> saveFilePath(const QString& suggestedName, const QStringList& nameFilters,
                                                const QString& folder) = 0;
};
