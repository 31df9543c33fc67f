#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// Asks the user for files. Views take one so that tests can answer in place of the
// user; DialogFilePicker asks through the desktop's file dialogs.
class FilePicker {
public:
    virtual ~FilePicker() = default;

    // The path to save to, chosen in a modal save dialog over parent that opens in
    // folder (DialogFolder names it), proposes suggestedName and offers the name filters
    // ("HTML document (*.html *.htm)"); the first filter is preselected. Nothing when the
    // user cancels.
    virtual std::optional<QString> saveFilePath(QWidget* parent, const QString& suggestedName,
                                                const QStringList& filters, const QString& folder) = 0;
};
