/*
 * Turns the recently changed Markdown notes of one folder into a finished report text with a front
 * matter block, totals and one line per note. Entries are sorted first, then filtered by suffix
 * and change time, read and counted in a single pass. Nothing is written to disk here; the caller
 * gets the name and the content.
 */
#include "weeklyreport.h"

#include "actiontext.h"
#include "documents/documentstatistics.h"
#include "documents/safefilereader.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace WeeklyReport {

std::optional<Report> build(const QString& folder, const QDateTime& now)
{
    QDir dir(folder);
    if (!dir.exists() || !QFileInfo(folder).isReadable())
        return std::nullopt;
    QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    // Names are compared in composed form, so an accented letter sorts the same whether stored as
    // one character or two. The order goes by character code: "Z.md" comes before "a.md".
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName().normalized(QString::NormalizationForm_C)
            < b.fileName().normalized(QString::NormalizationForm_C);
    });

    // 7 × 24 × 3600 seconds back from now, not seven calendar days; a note changed exactly at this
    // moment still counts.
    const QDateTime windowStart = now.addSecs(-604800);
    Report report;
    QString perFile;
    for (const QFileInfo& entry : entries) {
        // Only the part after the last dot counts, in any case: "Notes.MD" is taken, "a.md.bak" is
        // not.
        const QString extension = entry.suffix().toLower();
        if (extension != QLatin1String("md") && extension != QLatin1String("markdown"))
            continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid() || modified < windowStart)
            continue;
        const auto contents = SafeFileReader::readUtf8File(entry.absoluteFilePath());
        // Skipped before the counters change, so the file count, total and list keep describing
        // the same notes.
        if (!contents)
            continue;
        const qint64 words = DocumentStatistics::compute(contents->text).words;
        ++report.fileCount;
        report.totalWords += words;
        perFile += QStringLiteral("- **") + entry.fileName() + QStringLiteral("** — ") + QString::number(words)
            + QStringLiteral(" Woerter\n");
    }
    // Whole words, rounded down: 1000 words in 3 files give 333. Without files it is 0, which
    // avoids a division by zero.
    const qint64 average = report.fileCount ? report.totalWords / report.fileCount : 0;
    const QString week = ActionText::isoWeek(now);
    report.name = QStringLiteral("Weekly-Stats-") + week + QStringLiteral(".md");
    report.content = QStringLiteral("---\ntitle: Weekly Stats ") + week
        + QStringLiteral("\ntype: stats-report\ngenerated: ") + ActionText::timestamp(now)
        + QStringLiteral("\n---\n\n# Schreib-Statistik ") + week + QStringLiteral("\n\n**Dateien (letzte 7 Tage):** ")
        + QString::number(report.fileCount) + QStringLiteral("\n**Woerter gesamt:** ")
        + QString::number(report.totalWords) + QStringLiteral("\n**Durchschnitt/Datei:** ") + QString::number(average)
        + QStringLiteral("\n\n## Pro Datei\n\n")
        + (perFile.isEmpty() ? QStringLiteral("_Keine bearbeiteten Dateien in den letzten 7 Tagen._") : perFile);
    return report;
}

} // namespace WeeklyReport
