/*
 * Decodes the platform's JSON for shares, agents and locks into typed records and builds the
 * bodies of the matching requests. The read functions go through data(), which unwraps the "data"
 * member and hands it to a record's fromJson or to a small decoder for lists and heartbeats. Each
 * fromJson reads its fields through one JsonReader and checks for an error once, after the last
 * field, so a half-filled record is never returned. Expiry times stay text in the records;
 * parseExpiry turns one into an instant when asked.
 */
#include "workspacesharing.h"

#include <QRegularExpression>

namespace {

JsonError notAnObject(const char* record)
{
    // The text names the record that did not fit, for example "WorkspaceLock: expected an object",
    // which tells a bad envelope from a bad payload.
    return JsonError{QStringLiteral("%1: expected an object").arg(QLatin1String(record))};
}

// The "data" member of an envelope, decoded.
template <class T>
JsonResult<T> data(const QJsonValue& value, const char* record,
                   const std::function<JsonResult<T>(const QJsonValue&)>& decode)
{
    if (!value.isObject())
        return std::unexpected(notAnObject(record));
    JsonReader r(value, QLatin1String(record));
    // A T comes back even when decoding fails, so the value counts only once r.ok() has been
    // checked.
    const T out = r.record<T>(QStringLiteral("data"), decode);
    if (!r.ok())
        return std::unexpected(r.error());
    return out;
}

} // namespace

JsonResult<RepositorySharePrincipal> RepositorySharePrincipal::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(notAnObject("RepositorySharePrincipal"));
    JsonReader r(value, QStringLiteral("RepositorySharePrincipal"));
    RepositorySharePrincipal p;
    // Each field is read as optional, so a principal that lacks some of them does not fail the
    // share around it.
    p.email = r.optString(QStringLiteral("email"));
    p.displayName = r.optString(QStringLiteral("displayName"));
    p.avatarUrl = r.optString(QStringLiteral("avatarUrl"));
    p.name = r.optString(QStringLiteral("name"));
    p.slug = r.optString(QStringLiteral("slug"));
    p.status = r.optString(QStringLiteral("status"));
    if (!r.ok())
        return std::unexpected(r.error());
    return p;
}

JsonResult<RepositoryShare> RepositoryShare::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(notAnObject("RepositoryShare"));
    JsonReader r(value, QStringLiteral("RepositoryShare"));
    RepositoryShare s;
    // These four are required: a share without one of them is refused as a whole.
    s.id = r.string(QStringLiteral("id"));
    s.principalType = r.string(QStringLiteral("principalType"));
    s.principalId = r.string(QStringLiteral("principalId"));
    s.permission = r.string(QStringLiteral("permission"));
    s.expiresAt = r.optString(QStringLiteral("expiresAt"));
    // Decoded by the nested record's own fromJson; a share without display data is still valid.
    s.principal =
        r.optRecord<RepositorySharePrincipal>(QStringLiteral("principal"), &RepositorySharePrincipal::fromJson);
    if (!r.ok())
        return std::unexpected(r.error());
    return s;
}

JsonResult<WorkspaceAgent> WorkspaceAgent::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(notAnObject("WorkspaceAgent"));
    JsonReader r(value, QStringLiteral("WorkspaceAgent"));
    WorkspaceAgent a;
    // Only id and name are required.
    a.id = r.string(QStringLiteral("id"));
    a.name = r.string(QStringLiteral("name"));
    a.slug = r.optString(QStringLiteral("slug"));
    a.avatarUrl = r.optString(QStringLiteral("avatarUrl"));
    a.note = r.optString(QStringLiteral("note"));
    a.status = r.optString(QStringLiteral("status"));
    // One decoder serves both the list entries and the single-agent envelope, so a missing token
    // is no error.
    a.token = r.optString(QStringLiteral("token"));
    // "token_last4" converts to "tokenLast4".
    a.tokenLast4 = r.optString(QStringLiteral("tokenLast4"));
    a.expiresAt = r.optString(QStringLiteral("expiresAt"));
    if (!r.ok())
        return std::unexpected(r.error());
    return a;
}

JsonResult<WorkspaceLock> WorkspaceLock::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(notAnObject("WorkspaceLock"));
    JsonReader r(value, QStringLiteral("WorkspaceLock"));
    WorkspaceLock l;
    // All four are required; lockToken is the value heartbeatBody sends back.
    l.lockId = r.string(QStringLiteral("lockId"));
    l.lockToken = r.string(QStringLiteral("lockToken"));
    // Taken as text without a check of its form, so a malformed expiry passes here and shows only
    // when parseExpiry returns nothing.
    l.expiresAt = r.string(QStringLiteral("expiresAt"));
    l.documentPath = r.string(QStringLiteral("documentPath"));
    if (!r.ok())
        return std::unexpected(r.error());
    return l;
}

std::optional<Timestamp> WorkspaceLock::parseExpiry(const QString& text)
{
    // Built once and reused. Groups 1 to 6 are date and time, 7 is the optional fraction without
    // its dot and 8 the zone. The zone is required, because a text without one would not name a
    // definite instant.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:\d{2})$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks only the number of digits; this refuses values out of range, such as
    // 2026-02-30 or 24:00:00.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = match.captured(8);
    if (zone != QLatin1String("Z")) {
        // The zone reads like "+01:00": the hours start at index 1, after the sign, and the
        // minutes at index 4, after the colon.
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // Signed seconds ahead of UTC: "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    const QDateTime moment(date, time, Qt::UTC);
    // The clock fields were taken as if they were UTC, so the offset is subtracted: 03:04:05+01:00
    // loses 3600 seconds and becomes 02:04:05 UTC.
    double seconds = double(moment.toSecsSinceEpoch()) - offsetSeconds;
    const QString fraction = match.captured(7);
    // "123" becomes 0.123. Adding is right before 1970 too: 23:59:59.5 on the last day of 1969 is
    // -1 + 0.5 = -0.5. At present-day values a double resolves about a quarter of a microsecond,
    // so the last of nine digits are rounded away.
    if (!fraction.isEmpty())
        seconds += (QStringLiteral("0.") + fraction).toDouble();
    return Timestamp::fromUnixSeconds(seconds);
}

namespace WorkspaceSharingWire {

OrderedJson shareBody(const QString& repositoryID, const std::optional<QString>& email,
                      const std::optional<QString>& agentID, const QString& permission)
{
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("repositoryId"), repositoryID);
    body.insert(QStringLiteral("permission"), permission);
    if (agentID && !agentID->isEmpty()) {
        body.insert(QStringLiteral("principalType"), QStringLiteral("agent"));
        // A request names its principal by agentId or email, whereas a share read back carries
        // principalId.
        body.insert(QStringLiteral("agentId"), *agentID);
    } else if (email && !email->isEmpty()) {
        body.insert(QStringLiteral("principalType"), QStringLiteral("user"));
        body.insert(QStringLiteral("email"), *email);
    }
    return body;
}

OrderedJson agentBody(const QString& name, const std::optional<QString>& note, const std::optional<QString>& expiresAt)
{
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("name"), name);
    // A default OrderedJson is null, so the member is sent even without a note. An empty note
    // stays an empty string, unlike the empty ids in shareBody, which count as absent.
    body.insert(QStringLiteral("note"), note ? OrderedJson(*note) : OrderedJson());
    // Written in snake case as the body needs it; the conversion of names to expiresAt concerns
    // what is read.
    body.insert(QStringLiteral("expires_at"), expiresAt ? OrderedJson(*expiresAt) : OrderedJson());
    return body;
}

OrderedJson lockAcquireBody(const QString& repositoryID, const QString& documentPath, bool override)
{
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("repositoryId"), repositoryID);
    body.insert(QStringLiteral("documentPath"), documentPath);
    body.insert(QStringLiteral("override"), override);
    return body;
}

OrderedJson heartbeatBody(const QString& lockToken)
{
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("lockToken"), lockToken);
    return body;
}

JsonResult<QList<RepositoryShare>> readShares(const QJsonValue& value)
{
    // T is written out because it cannot be deduced from a lambda, which converts to std::function
    // only once T is known.
    return data<QList<RepositoryShare>>(value, "RepositorySharesResponse", [](const QJsonValue& v) {
        return Json::decodeArray<RepositoryShare>(v, &RepositoryShare::fromJson);
    });
}

JsonResult<RepositoryShare> readShare(const QJsonValue& value)
{
    return data<RepositoryShare>(value, "RepositoryShareEnvelope", &RepositoryShare::fromJson);
}

JsonResult<QList<WorkspaceAgent>> readAgents(const QJsonValue& value)
{
    // The returns name JsonResult in full because the return types of a lambda must agree, and
    // std::unexpected alone is another type.
    return data<QList<WorkspaceAgent>>(value, "UserAgentsEnvelope", [](const QJsonValue& payload) {
        if (!payload.isObject())
            return JsonResult<QList<WorkspaceAgent>>(std::unexpected(notAnObject("UserAgentsPayload")));
        JsonReader r(payload, QStringLiteral("UserAgentsPayload"));
        const QJsonArray items = r.array(QStringLiteral("items"));
        // Checked before the items are decoded, so that a missing or wrong "items" is reported and
        // cannot pass for an empty list.
        if (!r.ok())
            return JsonResult<QList<WorkspaceAgent>>(std::unexpected(r.error()));
        return Json::decodeArray<WorkspaceAgent>(QJsonValue(items), &WorkspaceAgent::fromJson);
    });
}

JsonResult<WorkspaceAgent> readAgent(const QJsonValue& value)
{
    return data<WorkspaceAgent>(value, "WorkspaceAgentEnvelope", &WorkspaceAgent::fromJson);
}

JsonResult<WorkspaceLock> readLock(const QJsonValue& value)
{
    return data<WorkspaceLock>(value, "WorkspaceLockEnvelope", &WorkspaceLock::fromJson);
}

JsonResult<QString> readHeartbeat(const QJsonValue& value)
{
    return data<QString>(value, "WorkspaceLockHeartbeatEnvelope", [](const QJsonValue& v) {
        if (!v.isObject())
            return JsonResult<QString>(std::unexpected(notAnObject("WorkspaceLockHeartbeat")));
        JsonReader r(v, QStringLiteral("WorkspaceLockHeartbeat"));
        // A heartbeat yields only the new expiry, as text; the caller keeps the other fields of
        // its lock and can pass this one to parseExpiry.
        const QString expiry = r.string(QStringLiteral("expiresAt"));
        if (!r.ok())
            return JsonResult<QString>(std::unexpected(r.error()));
        return JsonResult<QString>(expiry);
    });
}

} // namespace WorkspaceSharingWire
