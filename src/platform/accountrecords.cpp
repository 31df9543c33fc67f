/*
 * Turns the platform's account reply into typed records, and the quota part back into JSON. Each
 * fromJson refuses a value that is not an object, then pulls its members through one JsonReader
 * and checks ok() before handing out the record. The calls nest: the account reads its quota,
 * which reads the monthly allowance and the top-up details. Tier text stays raw in the account
 * record and becomes a PlanTier when user() is called.
 */
#include "accountrecords.h"

namespace PlanTiers {

QList<PlanTier> allCases()
{
    return {PlanTier::basic, PlanTier::plus, PlanTier::pro};
}

QString rawValue(PlanTier tier)
{
    switch (tier) {
    case PlanTier::basic: return QStringLiteral("basic");
    case PlanTier::plus: return QStringLiteral("plus");
    case PlanTier::pro: return QStringLiteral("pro");
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new tier is not handled here.
    return QStringLiteral("basic");
}

// Searches allCases() through rawValue(), so a new tier must be added to both to be found. The
// match is exact: "Plus" gives nothing, where fromAccountText() gives basic.
std::optional<PlanTier> fromRawValue(const QString& raw)
{
    for (PlanTier tier : allCases())
        if (rawValue(tier) == raw)
            return tier;
    return std::nullopt;
}

PlanTier fromAccountText(const std::optional<QString>& text)
{
    // An empty optional compares unequal to any string, so a missing tier falls through to basic
    // without a test of its own.
    if (text == QStringLiteral("plus"))
        return PlanTier::plus;
    if (text == QStringLiteral("pro"))
        return PlanTier::pro;
    return PlanTier::basic;
}

} // namespace PlanTiers

JsonResult<MonthlyTokenQuota> MonthlyTokenQuota::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("MonthlyTokenQuota: expected an object")});
    JsonReader r(value, QStringLiteral("MonthlyTokenQuota"));
    MonthlyTokenQuota q;
    q.used = r.optInteger(QStringLiteral("used"));
    q.remaining = r.optInteger(QStringLiteral("remaining"));
    q.limit = r.integer(QStringLiteral("limit"));
    q.resetsAt = r.optString(QStringLiteral("resetsAt"));
    if (!r.ok())
        return std::unexpected(r.error());
    return q;
}

OrderedJson MonthlyTokenQuota::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insertIfPresent(QStringLiteral("used"), used);
    o.insertIfPresent(QStringLiteral("remaining"), remaining);
    o.insert(QStringLiteral("limit"), limit);
    o.insertIfPresent(QStringLiteral("resetsAt"), resetsAt);
    return o;
}

JsonResult<TokenTopUpInfo> TokenTopUpInfo::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("TokenTopUpInfo: expected an object")});
    JsonReader r(value, QStringLiteral("TokenTopUpInfo"));
    TokenTopUpInfo t;
    t.enabled = r.boolean(QStringLiteral("enabled"));
    t.accountUrl = r.optString(QStringLiteral("accountUrl"));
    t.pricingMarginRate = r.optNumber(QStringLiteral("pricingMarginRate"));
    t.currency = r.optString(QStringLiteral("currency"));
    t.description = r.optString(QStringLiteral("description"));
    if (!r.ok())
        return std::unexpected(r.error());
    return t;
}

OrderedJson TokenTopUpInfo::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("enabled"), enabled);
    o.insertIfPresent(QStringLiteral("accountUrl"), accountUrl);
    o.insertIfPresent(QStringLiteral("pricingMarginRate"), pricingMarginRate);
    o.insertIfPresent(QStringLiteral("currency"), currency);
    o.insertIfPresent(QStringLiteral("description"), description);
    return o;
}

JsonResult<QuotaInfo> QuotaInfo::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("QuotaInfo: expected an object")});
    JsonReader r(value, QStringLiteral("QuotaInfo"));
    const auto used = r.optInteger(QStringLiteral("used"));
    const auto limit = r.optInteger(QStringLiteral("limit"));
    const auto apiCallsDaily = r.optInteger(QStringLiteral("apiCallsDaily"));
    const auto remaining = r.optInteger(QStringLiteral("remaining"));
    const auto resetsAt = r.optString(QStringLiteral("resetsAt"));
    if (!r.ok())
        return std::unexpected(r.error());

    QuotaInfo q;
    q.used = used.value_or(0);
    // The daily figure stands in only when "limit" is absent: a limit of 0 stays 0 even if
    // apiCallsDaily is 500.
    q.limit = limit ? *limit : apiCallsDaily.value_or(0);
    q.remaining = remaining;
    q.resetsAt = resetsAt;

    // The monthly allowance: an object, else a bare limit; a member of another shape
    // counts as absent.
    std::optional<MonthlyTokenQuota> monthly;
    std::optional<qint64> monthlyLimit;
    const QJsonValue monthlyValue = r.raw().value(QStringLiteral("aiTokensMonthly"));
    // Decoded apart from the reader r, so a failure here leaves r.ok() alone and the rest of the
    // quota still loads.
    if (auto decoded = MonthlyTokenQuota::fromJson(monthlyValue))
        monthly = *decoded;
    else
        monthlyLimit = Json::integerValue(monthlyValue);

    // Read through r, unlike the allowance above, so an error recorded here fails the whole quota.
    // The earlier ok() check ran before this read, hence the second one.
    const auto topUp = r.optRecord<TokenTopUpInfo>(QStringLiteral("topUp"), &TokenTopUpInfo::fromJson);
    if (!r.ok())
        return std::unexpected(r.error());

    if (monthly) {
        q.aiTokensMonthly = monthly;
    } else if (monthlyLimit) {
        // Only the limit is known here; the record's own used and remaining are not carried over
        // to it.
        q.aiTokensMonthly = MonthlyTokenQuota{std::nullopt, std::nullopt, *monthlyLimit, std::nullopt};
    } else if (q.limit < 1) {
        q.aiTokensMonthly.reset();
    } else if (!topUp && !resetsAt && !remaining) {
        // A limit alone does not make a monthly allowance: {"used": 200, "limit": 1000} yields
        // none, while adding "remaining": 800 yields 200 used, 800 remaining, 1000 limit.
        q.aiTokensMonthly.reset();
    } else {
        // q.used is already defaulted, so a record without "used" gives an allowance with 0 used
        // rather than an unknown figure.
        q.aiTokensMonthly = MonthlyTokenQuota{q.used, q.remaining, q.limit, q.resetsAt};
    }
    q.topUp = topUp;
    return q;
}

OrderedJson QuotaInfo::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("used"), used);
    o.insert(QStringLiteral("limit"), limit);
    o.insertIfPresent(QStringLiteral("remaining"), remaining);
    o.insertIfPresent(QStringLiteral("resetsAt"), resetsAt);
    // A derived allowance is written out like one that was sent, so reading this JSON back takes
    // the object branch instead of deriving it again.
    if (aiTokensMonthly)
        o.insert(QStringLiteral("aiTokensMonthly"), aiTokensMonthly->toJson());
    if (topUp)
        o.insert(QStringLiteral("topUp"), topUp->toJson());
    return o;
}

JsonResult<AccountRecord> AccountRecord::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("AccountRecord: expected an object")});
    JsonReader r(value, QStringLiteral("AccountRecord"));
    AccountRecord a;
    a.username = r.optString(QStringLiteral("username"));
    a.displayName = r.optString(QStringLiteral("displayName"));
    a.avatarUrl = r.optString(QStringLiteral("avatarUrl"));
    a.tier = r.optString(QStringLiteral("tier"));
    a.expiresAt = r.optString(QStringLiteral("expiresAt"));
    a.planActive = r.optBoolean(QStringLiteral("planActive"));
    a.quota = r.optRecord<QuotaInfo>(QStringLiteral("quota"), &QuotaInfo::fromJson);
    if (!r.ok())
        return std::unexpected(r.error());
    return a;
}

TessaramindUser AccountRecord::user() const
{
    // Filled by position: the order must follow the fields of TessaramindUser, where swapping two
    // of the optional strings would still compile. The quota is left out, and an unknown tier such
    // as "team" becomes basic.
    return TessaramindUser{username, displayName, avatarUrl, PlanTiers::fromAccountText(tier), expiresAt, planActive};
}
