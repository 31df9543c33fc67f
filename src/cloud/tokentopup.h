#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <optional>

#include "platform/accountrecords.h"
#include "tessaramindmonthlytokenstatus.h"

// The monthly AI-token gauge of the status bar, read from the platform's quota.
using MonthlyTokenStatus = TessaramindMonthlyTokenStatus;

// What the status bar shows of the platform's AI-token quota and where its top-up
// button leads.
namespace TokenTopUp {

// None without a quota, without a monthly part, or with a limit of 0 or less. A missing
// remaining is limit - used, a missing used is limit - remaining, each at least 0. Red
// below 5 % left, orange below 25 %, green otherwise.
std::optional<MonthlyTokenStatus> monthlyTokenStatus(const std::optional<QuotaInfo>& quota);

// The quota's top-up account address when it is a whole address; else the site's
// "/app" page with section=billing, context=ai-tokens, source=quillmere and, for a
// user name, account_hint (percent-encoded); none when neither can be formed.
std::optional<QUrl> topUpURL(const std::optional<QuotaInfo>& quota, const std::optional<TessaramindUser>& user,
                             const QString& siteRoot);

// The top-up button's tooltip.
QString helpText(const std::optional<QuotaInfo>& quota);

// Whether an address may be handed to the desktop: https to a named host without user
// information, or http to the loopback host (a local test server). Anything else the
// platform might send is refused.
bool isSafeToOpen(const QUrl& url);

} // namespace TokenTopUp
