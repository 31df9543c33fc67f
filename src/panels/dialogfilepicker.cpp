/*
 * Sets up a save dialog, waits for the user's answer and returns the chosen path, or nothing when
 * the dialog is cancelled.
 */
#include "dialogfilepicker.h"

#include <QFileDialog>
#include <QRegularExpression>

std::optional<QString> DialogFilePicker::saveFilePath(QWidget* parent, const QString& suggestedName,
                                                      const QStringList& filters, const QString& folder)
{
    QFileDialog dialog(parent);
    dialog.setDirectory(folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::WindowModal);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // Captures the first extension of the first filter: "Text (*.txt *.md)" gives "txt" and
        // "*.tar.gz" gives "tar.gz". "*.*" does not match, so no suffix is set and a name stays as
        // typed.
        static const QRegularExpression firstPattern(QStringLiteral("\\*\\.([^\\s)*]+)"));
        const QRegularExpressionMatch match = firstPattern.match(filters.first());
        if (match.hasMatch())
            dialog.setDefaultSuffix(match.captured(1));
    }
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}
