/*
 * Converts an entry to and from JSON under the same five keys, so both methods must change
 * together.
 */
#include "recentdocument.h"

OrderedJson RecentDocument::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(u"id"_qs, OrderedJson::uuid(id));
    o.insert(u"path"_qs, path);
    o.insert(u"title"_qs, title);
    o.insert(u"lastOpened"_qs, OrderedJson::date(lastOpened));
    o.insert(u"isFavorite"_qs, isFavorite);
    return o;
}

JsonResult<RecentDocument> RecentDocument::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("RecentDocument"));
    RecentDocument d;
    d.id = r.uuid(u"id"_qs);
    d.path = r.string(u"path"_qs);
    d.title = r.string(u"title"_qs);
    d.lastOpened = r.date(u"lastOpened"_qs);
    d.isFavorite = r.boolean(u"isFavorite"_qs);
    // One check after the reads covers all five fields, so a partly read entry is not returned.
    if (!r.ok())
        return std::unexpected(r.error());
    return d;
}
