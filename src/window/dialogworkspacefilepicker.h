#pragma once

#include "workspace/workspacefilepicker.h"

class QWidget;

// The window's file panels: the desktop's file dialogs, modal to the window. The save
// panel asks before an existing file is replaced and adds the chosen filter's
// extension to a name typed without one.
class DialogWorkspaceFilePicker : public WorkspaceFilePicker {
public:
    explicit DialogWorkspaceFilePicker(QWidget* parent)
        : m_parent(parent)
    {
    }
    std::optional<QString> openFilePath(const QStringList& nameFilters, const QString& folder) override;
    std::optional<QString> openFolderPath(const QString& folder) override;
    std::optional<QString> saveFilePath(const QString& suggestedName, const QStringList& nameFilters,
                                        const QString& folder) override;

private:
    QWidget* m_parent = nullptr;
};
