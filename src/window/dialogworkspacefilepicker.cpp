/*
 * Asks the user for a file to open, a folder or a save target through modal Qt dialogs, and
 * returns the chosen path, or nullopt when nothing was chosen. Each call builds its own dialog, so
 * no choice carries over through this object.
 */
#include "dialogworkspacefilepicker.h"

#include <QFileDialog>
#include <QRegularExpression>

std::optional<QString> DialogWorkspaceFilePicker::openFilePath(const QStringList& nameFilters, const QString& folder)
{
    QFileDialog dialog(m_parent);
    dialog.setDirectory(folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> DialogWorkspaceFilePicker::openFolderPath(const QString& folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(m_parent, QString(), folder);
    // An empty string is how Qt reports a cancelled folder dialog.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

std::optional<QString> DialogWorkspaceFilePicker::saveFilePath(const QString& suggestedName,
                                                               const QStringList& nameFilters, const QString& folder)
{
    QFileDialog dialog(m_parent);
    dialog.setDirectory(folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user name a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters);
    dialog.selectFile(suggestedName);
    // A name typed without an extension gets the chosen filter's first one.
    static const QRegularExpression firstPattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)"));
    // Takes the first plain extension of a filter: "Text (*.md *.txt)" gives "md", while "All
    // files (*)" has no match and gives an empty suffix, so nothing is appended.
    const auto suffixOf = [](const QString& filter) {
        const QRegularExpressionMatch m = firstPattern.match(filter);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    // The signal below reports only later filter changes, so the first filter's suffix is set by
    // hand.
    if (!nameFilters.isEmpty())
        dialog.setDefaultSuffix(suffixOf(nameFilters.first()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffixOf](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}
