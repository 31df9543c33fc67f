#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The weekly word report of a vault folder: the Markdown notes directly in it (hidden
// ones skipped) changed in the seven days before the moment given, their words each and
// in all.
namespace WeeklyReport {

struct Report {
    QString name; // "Weekly-Stats-2026-W50.md"
    QString content;
    qint64 fileCount = 0;
    qint64 totalWords = 0;
};

// None when the folder cannot be listed.
std::optional<Report> build(const QString& folder, const QDateTime& now);

} // namespace WeeklyReport
