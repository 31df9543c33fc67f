#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"

// The account, its plan tier and its quota as the platform client publishes them.
// Replies are read after snake-case member names have been converted
// (PlatformJson::convertKeys), so "resets_at" and "resetsAt" read alike.

// The plan tier; raw values "basic", "plus", "pro".
enum class PlanTier { basic, plus, pro };

namespace PlanTiers {
QList<PlanTier> allCases();
QString rawValue(PlanTier tier);
std::optional<PlanTier> fromRawValue(const QString& raw);
// The tier of an account record's tier text: exactly "plus" or "pro", anything else
// (or nothing) is basic.
PlanTier fromAccountText(const std::optional<QString>& text);
} // namespace PlanTiers

// The account as the client keeps it.
struct TessaramindUser {
    std::optional<QString> username;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    PlanTier tier = PlanTier::basic;
    std::optional<QString> expiresAt; // the plan's renewal date as the platform sends it
    std::optional<bool> planActive; // whether the plan is paid up, when the account says

    bool operator==(const TessaramindUser&) const = default;
};

// The monthly AI-token allowance.
struct MonthlyTokenQuota {
    std::optional<qint64> used;
    std::optional<qint64> remaining;
    qint64 limit = 0;
    std::optional<QString> resetsAt;

    bool operator==(const MonthlyTokenQuota&) const = default;
    static JsonResult<MonthlyTokenQuota> fromJson(const QJsonValue& value);
    OrderedJson toJson() const;
};

// How additional AI tokens can be bought.
struct TokenTopUpInfo {
    bool enabled = false;
    std::optional<QString> accountUrl;
    std::optional<double> pricingMarginRate; // 0.05 means 5 %
    std::optional<QString> currency;
    std::optional<QString> description;

    bool operator==(const TokenTopUpInfo&) const = default;
    static JsonResult<TokenTopUpInfo> fromJson(const QJsonValue& value);
    OrderedJson toJson() const;
};

// The account's quota.
struct QuotaInfo {
    qint64 used = 0;
    qint64 limit = 0;
    std::optional<qint64> remaining;
    std::optional<QString> resetsAt;
    std::optional<MonthlyTokenQuota> aiTokensMonthly;
    std::optional<TokenTopUpInfo> topUp;

    bool operator==(const QuotaInfo&) const = default;
    // Reads "used", "limit" (else "apiCallsDaily"), "remaining", "resetsAt",
    // "aiTokensMonthly" (an object or a bare limit) and "topUp"; derives the monthly
    // allowance from the record's own figures when it names none.
    static JsonResult<QuotaInfo> fromJson(const QJsonValue& value);
    // "used", "limit", then "remaining", "resetsAt", "aiTokensMonthly", "topUp" when present.
    OrderedJson toJson() const;
};

// What the platform answers for the account: GET "/account" gives
// {username?, display_name?, avatar_url?, tier?, expires_at?, plan_active?, quota?}.
struct AccountRecord {
    std::optional<QString> username;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    std::optional<QString> tier;
    std::optional<QString> expiresAt;
    std::optional<bool> planActive;
    std::optional<QuotaInfo> quota;

    static JsonResult<AccountRecord> fromJson(const QJsonValue& value);
    TessaramindUser user() const;
};
