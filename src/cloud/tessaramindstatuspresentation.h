#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <optional>

#include "platform/accountrecords.h"
#include "platform/platformconnection.h"
#include "tessaramindmonthlytokenstatus.h"

// What the views show of the platform account: the connection colour, the monthly
// AI-token status and where more AI-token credit is bought. Every function reads only
// its arguments, so a view that calls it on each change of the connection follows it.
// Its texts are in the interface language.
namespace TessaramindStatusPresentation {

// Red for an error, grey at 0.6 opacity while disconnected or connecting; while
// connected (also with a quota warning) green with a valid plan and orange without.
QColor statusColor(const PlatformConnectionState& state, bool hasValidPlan);

// None without a quota, without a monthly part, or with a monthly limit of 0 or less.
// A missing remaining is limit - used, a missing used is limit - remaining, each at
// least 0; values the platform gave are taken as they are. Red below 5 % left, orange
// below 25 %, green otherwise. Numbers with the desktop locale's grouping.
std::optional<TessaramindMonthlyTokenStatus> monthlyTokenStatus(const std::optional<QuotaInfo>& quota);

// Whether an address from the platform may be opened or fetched: https to a named host
// without user information, or http to the loopback host (a local test server).
bool isSafeWebAddress(const QUrl& url);

// The site's billing page: siteRoot + "/app" with section=billing, context=ai-tokens,
// source=quillmere and, for a user name that is not empty, account_hint
// (percent-encoded). None when the site root is no address.
std::optional<QUrl> billingPageURL(const std::optional<TessaramindUser>& user, const QString& siteRoot);

// The quota's top-up account address when it is a whole, safe address (whatever
// "enabled" says); otherwise the billing page.
std::optional<QUrl> tokenTopUpURL(const std::optional<QuotaInfo>& quota, const std::optional<TessaramindUser>& user,
                                  const QString& siteRoot);
bool canOpenTokenTopUp(const std::optional<QuotaInfo>& quota, const std::optional<TessaramindUser>& user,
                       const QString& siteRoot);

// "Add Token Credit in Tessaramind" when the quota's top-up is enabled, else "Open
// Tessaramind Billing" (in the interface language).
QString tokenTopUpButtonTitle(const std::optional<QuotaInfo>& quota);

// The top-up's help text, with the margin as a whole percentage (5 when the platform
// gives none, or a rate whose percentage is not a finite number an integer holds) and
// the currency ("EUR" when none is given).
QString tokenTopUpHelpText(const std::optional<QuotaInfo>& quota);

// The pricing margin as a whole percentage: rate x 100 rounded half away from zero; 5
// without a rate or when that is not finite or does not fit an int.
int marginPercent(const std::optional<double>& pricingMarginRate);

} // namespace TessaramindStatusPresentation
