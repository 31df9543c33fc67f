#pragma once

#include "filepicker.h"

// The FilePicker of the running program: QFileDialog, which asks before an existing
// file is replaced and adds the first filter's extension to a name typed without one.
class DialogFilePicker : public FilePicker {
public:
    std::optional<QString> saveFilePath(QWidget* parent, const QString& suggestedName, const QStringList& filters,
                                        const QString& folder) override;
};
