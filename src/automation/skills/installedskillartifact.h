#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "foundation/jsonreader.h"
#include "platform/skillrecords.h"

// One installed skill as its file holds it: the downloaded manifest, whole, with the
// moment of installation and, while the program runs, of the last use. Dates are
// whole-second UTC times written as "2026-03-01T09:30:00Z"; no other form reads.
struct InstalledSkillArtifact {
    QString id;
    QString slug;
    QString title;
    SkillManifest manifest;
    QDateTime installedAt; // "installed_at"
    std::optional<QDateTime> lastUsedAt; // "last_used_at"

    // Dates compare as instants.
    bool operator==(const InstalledSkillArtifact&) const = default;

    // The record of a freshly installed manifest: id, slug and title from its skill,
    // installed at the given moment, never used.
    static InstalledSkillArtifact fromManifest(const SkillManifest& manifest, const QDateTime& installedAt);

    // Strict reading, as the platform's skill records read; a date in any other
    // form than the one above fails the record.
    static JsonResult<InstalledSkillArtifact> fromJson(const QJsonValue& value);
    // A whole file; fails on text that is not one JSON object or not such a record.
    static JsonResult<InstalledSkillArtifact> decode(const QByteArray& bytes);

    QJsonObject toJson() const;
    // The file's bytes: indented, one member per line.
    QByteArray encoded() const;

    // The date form of the file, sub-second parts dropped.
    static QString dateText(const QDateTime& date);
    // Reads exactly that form; nothing for any other text.
    static std::optional<QDateTime> parseDate(const QString& text);
};
