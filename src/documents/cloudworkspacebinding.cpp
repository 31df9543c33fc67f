/*
 * Compares workspace bindings and carries them to and from JSON. toJson() and fromJson() use the
 * same keys, so a new field must go into both and into operator==, or it is lost on a round trip
 * or ignored in comparisons.
 */
#include "cloudworkspacebinding.h"

#include "foundation/recordequality.h"

bool CloudWorkspaceBinding::operator==(const CloudWorkspaceBinding& other) const
{
    using RecordEquality::sameText;
    return sameText(repositoryID, other.repositoryID) && sameText(documentPath, other.documentPath)
        && sameText(revisionID, other.revisionID) && sameText(permission, other.permission)
        && softLockEnabled == other.softLockEnabled && sameText(lockToken, other.lockToken)
        && lockExpiresAt == other.lockExpiresAt;
}

OrderedJson CloudWorkspaceBinding::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(u"repositoryID"_qs, repositoryID);
    o.insert(u"documentPath"_qs, documentPath);
    o.insertIfPresent(u"revisionID"_qs, revisionID);
    o.insertIfPresent(u"permission"_qs, permission);
    o.insert(u"softLockEnabled"_qs, softLockEnabled);
    o.insertIfPresent(u"lockToken"_qs, lockToken);
    // The date has to pass through OrderedJson::date() first, so the test for a value is written
    // out here.
    if (lockExpiresAt)
        o.insert(u"lockExpiresAt"_qs, OrderedJson::date(*lockExpiresAt));
    return o;
}

JsonResult<CloudWorkspaceBinding> CloudWorkspaceBinding::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("CloudWorkspaceBinding"));
    CloudWorkspaceBinding b;
    b.repositoryID = r.string(u"repositoryID"_qs);
    b.documentPath = r.string(u"documentPath"_qs);
    b.revisionID = r.optString(u"revisionID"_qs);
    b.permission = r.optString(u"permission"_qs);
    b.softLockEnabled = r.boolean(u"softLockEnabled"_qs);
    b.lockToken = r.optString(u"lockToken"_qs);
    b.lockExpiresAt = r.optDate(u"lockExpiresAt"_qs);
    // The reader is asked once, after the last field, so on an error the half-filled binding is
    // dropped and the caller gets the error instead.
    if (!r.ok())
        return std::unexpected(r.error());
    return b;
}
