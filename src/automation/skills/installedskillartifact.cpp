/*
 * Turns an installed skill into the JSON of its file and back. decode() parses the bytes and
 * passes the value to fromJson(), while encoded() writes what toJson() builds. Both directions go
 * through the same date form, dateText() for writing and parseDate() for reading, so a date
 * written here reads back as the same second.
 */
#include "installedskillartifact.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include "skillmanifestencoding.h"

InstalledSkillArtifact InstalledSkillArtifact::fromManifest(const SkillManifest& manifest, const QDateTime& installedAt)
{
    InstalledSkillArtifact artifact;
    artifact.id = manifest.skill.id;
    artifact.slug = manifest.skill.slug;
    artifact.title = manifest.skill.title;
    artifact.manifest = manifest;
    artifact.installedAt = installedAt;
    return artifact;
}

QString InstalledSkillArtifact::dateText(const QDateTime& date)
{
    // Going through whole seconds drops the milliseconds and moves the time to UTC: 10:30:00.750
    // at +01:00 becomes "2026-03-01T09:30:00Z".
    const QDateTime whole = QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), QTimeZone::utc());
    return whole.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> InstalledSkillArtifact::parseDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks the shape alone; a text such as 2026-02-30T09:30:00Z matches it and is
    // turned down here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

namespace {

// Returns an invalid QDateTime both for a failure and for an absent optional date; the caller
// tells them apart by r.ok().
QDateTime readDate(JsonReader& r, const QString& key, bool required)
{
    const std::optional<QString> text = required ? std::optional<QString>(r.string(key)) : r.optString(key);
    if (!r.ok() || !text)
        return {};
    const auto date = InstalledSkillArtifact::parseDate(*text);
    if (!date) {
        r.fail(QStringLiteral("\"%1\" is not a date of the form 2026-03-01T09:30:00Z").arg(key));
        return {};
    }
    return *date;
}

} // namespace

JsonResult<InstalledSkillArtifact> InstalledSkillArtifact::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("InstalledSkillArtifact: expected an object")});
    JsonReader r(value, QStringLiteral("InstalledSkillArtifact"));
    InstalledSkillArtifact artifact;
    // The reads are not checked one by one: a failure stays in r, and the check before the return
    // discards the half-filled artifact.
    artifact.id = r.string(QStringLiteral("id"));
    artifact.slug = r.string(QStringLiteral("slug"));
    artifact.title = r.string(QStringLiteral("title"));
    artifact.manifest = r.record<SkillManifest>(QStringLiteral("manifest"), &SkillManifest::fromJson);
    artifact.installedAt = readDate(r, QStringLiteral("installed_at"), true);
    // The key is tested first because assigning readDate()'s invalid date would make the optional
    // count as set.
    if (r.ok() && r.has(QStringLiteral("last_used_at")))
        artifact.lastUsedAt = readDate(r, QStringLiteral("last_used_at"), false);
    if (!r.ok())
        return std::unexpected(r.error());
    return artifact;
}

JsonResult<InstalledSkillArtifact> InstalledSkillArtifact::decode(const QByteArray& bytes)
{
    const auto parsed = Json::parse(bytes);
    if (!parsed)
        return std::unexpected(parsed.error());
    return fromJson(*parsed);
}

QJsonObject InstalledSkillArtifact::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("slug"), slug);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("manifest"), SkillManifestEncoding::toJson(manifest));
    object.insert(QStringLiteral("installed_at"), dateText(installedAt));
    // A skill not yet used gets no "last_used_at" member at all, which fromJson() reads back as an
    // empty optional.
    if (lastUsedAt)
        object.insert(QStringLiteral("last_used_at"), dateText(*lastUsedAt));
    return object;
}

QByteArray InstalledSkillArtifact::encoded() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}
