#pragma once

#include "platform/accountrecords.h"

#include <QString>
#include <optional>

// A quota with only the monthly AI tokens filled in, and a top-up link when accountUrl
// is given: what the token gauge and its top-up button read.
inline QuotaInfo monthlyQuota(qint64 limit, std::optional<qint64> remaining, std::optional<qint64> used,
                              std::optional<QString> accountUrl = std::nullopt)
{
    QuotaInfo quota;
    quota.aiTokensMonthly = MonthlyTokenQuota{used, remaining, limit, std::nullopt};
    if (accountUrl) {
        TokenTopUpInfo topUp;
        topUp.enabled = true;
        topUp.accountUrl = accountUrl;
        quota.topUp = topUp;
    }
    return quota;
}
