/*
 * Converts a workspace record to ordered JSON and back, and compares two records. Writer and
 * reader share their key names only by repeating them, so a key changed in one must change in the
 * other.
 */
#include "externalrepositoryworkspace.h"

#include "foundation/recordequality.h"

OrderedJson ExternalRepositoryWorkspace::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("id"), OrderedJson::uuid(id));
    o.insert(QStringLiteral("provider"), rawValue(provider));
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("localPath"), localPath);
    o.insert(QStringLiteral("remoteURL"), remoteURL);
    o.insert(QStringLiteral("currentBranch"), currentBranch);
    o.insert(QStringLiteral("isDirty"), isDirty);
    // An unset time leaves the key out instead of writing a null; fromJson reads it, like
    // lastError, with an optional reader.
    if (lastStatusCheck)
        o.insert(QStringLiteral("lastStatusCheck"), OrderedJson::date(*lastStatusCheck));
    o.insertIfPresent(QStringLiteral("lastError"), lastError);
    return o;
}

JsonResult<ExternalRepositoryWorkspace> ExternalRepositoryWorkspace::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("ExternalRepositoryWorkspace"));
    ExternalRepositoryWorkspace w;
    w.id = r.uuid(QStringLiteral("id"));
    w.provider = r.enumeration<ExternalGitProvider>(QStringLiteral("provider"));
    w.name = r.string(QStringLiteral("name"));
    w.localPath = r.string(QStringLiteral("localPath"));
    w.remoteURL = r.string(QStringLiteral("remoteURL"));
    w.currentBranch = r.string(QStringLiteral("currentBranch"));
    w.isDirty = r.boolean(QStringLiteral("isDirty"));
    w.lastStatusCheck = r.optDate(QStringLiteral("lastStatusCheck"));
    w.lastError = r.optString(QStringLiteral("lastError"));
    // One check covers all the reads above. Until it passes, w may hold fields that were not read
    // properly, so it must not leave the function earlier.
    if (!r.ok())
        return std::unexpected(r.error());
    return w;
}

bool ExternalRepositoryWorkspace::operator==(const ExternalRepositoryWorkspace& other) const
{
    using RecordEquality::sameText;
    // Compares the whole state, not just the identity: two records with the same id differ as soon
    // as, say, isDirty differs. Texts go through sameText instead of QString's own comparison.
    return id == other.id && provider == other.provider && sameText(name, other.name)
        && sameText(localPath, other.localPath) && sameText(remoteURL, other.remoteURL)
        && sameText(currentBranch, other.currentBranch) && isDirty == other.isDirty
        && lastStatusCheck == other.lastStatusCheck && sameText(lastError, other.lastError);
}
