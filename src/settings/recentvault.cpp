/*
 * Converts a recent-vault record to an ordered JSON object and back, with the same key texts on
 * both sides.
 */
#include "recentvault.h"

OrderedJson RecentVault::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(u"id"_qs, OrderedJson::uuid(id));
    o.insert(u"path"_qs, path);
    o.insert(u"displayName"_qs, displayName);
    o.insert(u"lastOpened"_qs, OrderedJson::date(lastOpened));
    o.insertIfPresent(u"mirrorWorkspaceId"_qs, mirrorWorkspaceId);
    o.insert(u"enumerationMode"_qs, rawValue(enumerationMode));
    return o;
}

JsonResult<RecentVault> RecentVault::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("RecentVault"));
    RecentVault v;
    v.id = r.uuid(u"id"_qs);
    v.path = r.string(u"path"_qs);
    v.displayName = r.string(u"displayName"_qs);
    v.lastOpened = r.date(u"lastOpened"_qs);
    v.mirrorWorkspaceId = r.optString(u"mirrorWorkspaceId"_qs);
    // When the reader yields no mode, lazyTree is used, the value a default-constructed record
    // also has.
    v.enumerationMode =
        r.optEnumeration<VaultEnumerationMode>(u"enumerationMode"_qs).value_or(VaultEnumerationMode::lazyTree);
    // Checked once after all the reads, so a failed one never yields a half-filled record.
    if (!r.ok())
        return std::unexpected(r.error());
    return v;
}
