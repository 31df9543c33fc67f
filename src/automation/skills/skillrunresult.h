#pragma once

#include <QMap>
#include <QString>

// What a local run of a skill gives: the rendered template and how it was made.
struct SkillRunResult {
    QString output;
    // The type of the skill's first declared output, else "markdown".
    QString format;
    qint64 durationMs = 0;
    // "skill_id", "skill_title", "skill_version" and "runner_version".
    QMap<QString, QString> metadata;

    bool operator==(const SkillRunResult&) const = default;
};
