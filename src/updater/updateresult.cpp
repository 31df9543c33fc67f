/*
 * Converts an update check answer to and from JSON and compares two answers. Both directions spell
 * out the same keys, so a key changed in one must change in the other or a written answer no
 * longer reads back. A new field also needs a place in the equality operator, on which the
 * comparison of update states rests.
 */
#include "updateresult.h"

#include "foundation/recordequality.h"

OrderedJson UpdateResult::toJson() const
{
    OrderedJson o = OrderedJson::object();
    // Written even when false, because fromJson reads this key as required; the optional keys
    // below are left out when they hold no value.
    o.insert(QStringLiteral("update_available"), updateAvailable);
    o.insertIfPresent(QStringLiteral("version"), version);
    o.insertIfPresent(QStringLiteral("mandatory"), mandatory);
    o.insertIfPresent(QStringLiteral("release_notes"), releaseNotes);
    o.insertIfPresent(QStringLiteral("release_notes_url"), releaseNotesUrl);
    o.insertIfPresent(QStringLiteral("download_url"), downloadUrl);
    o.insertIfPresent(QStringLiteral("file_size"), fileSize);
    o.insertIfPresent(QStringLiteral("checksum_sha256"), checksumSha256);
    o.insertIfPresent(QStringLiteral("published_at"), publishedAt);
    return o;
}

JsonResult<UpdateResult> UpdateResult::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("UpdateResult"));
    UpdateResult u;
    u.updateAvailable = r.boolean(QStringLiteral("update_available"));
    u.version = r.optString(QStringLiteral("version"));
    u.mandatory = r.optBoolean(QStringLiteral("mandatory"));
    u.releaseNotes = r.optString(QStringLiteral("release_notes"));
    u.releaseNotesUrl = r.optString(QStringLiteral("release_notes_url"));
    u.downloadUrl = r.optString(QStringLiteral("download_url"));
    u.fileSize = r.optInteger(QStringLiteral("file_size"));
    u.checksumSha256 = r.optString(QStringLiteral("checksum_sha256"));
    u.publishedAt = r.optString(QStringLiteral("published_at"));
    // Checked once after all the reads, so a record with a failed field is dropped whole and the
    // caller gets the reader's error instead.
    if (!r.ok())
        return std::unexpected(r.error());
    return u;
}

bool UpdateResult::operator==(const UpdateResult& other) const
{
    using RecordEquality::sameText;
    // mandatory and fileSize compare as optionals: an absent value differs from a present false or
    // 0.
    return updateAvailable == other.updateAvailable && sameText(version, other.version) && mandatory == other.mandatory
        && sameText(releaseNotes, other.releaseNotes) && sameText(releaseNotesUrl, other.releaseNotesUrl)
        && sameText(downloadUrl, other.downloadUrl) && fileSize == other.fileSize
        && sameText(checksumSha256, other.checksumSha256) && sameText(publishedAt, other.publishedAt);
}
