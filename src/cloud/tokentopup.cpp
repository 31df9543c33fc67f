/*
 * Passes token status, help text and address checks on to TessaramindStatusPresentation, and
 * itself decides only which top-up address to use: the one in the quota, or else the billing page.
 */
#include "tokentopup.h"

#include "tessaramindstatuspresentation.h"

namespace TokenTopUp {

std::optional<MonthlyTokenStatus> monthlyTokenStatus(const std::optional<QuotaInfo>& quota)
{
    return TessaramindStatusPresentation::monthlyTokenStatus(quota);
}

std::optional<QUrl> topUpURL(const std::optional<QuotaInfo>& quota, const std::optional<TessaramindUser>& user,
                             const QString& siteRoot)
{
    if (quota && quota->topUp && quota->topUp->accountUrl) {
        const QUrl given(*quota->topUp->accountUrl, QUrl::StrictMode);
        // An address without a scheme or host, such as "/billing", is passed over for the billing
        // page. The kind of scheme is not examined here; isSafeToOpen() is a separate check.
        if (given.isValid() && !given.scheme().isEmpty() && !given.host().isEmpty())
            return given;
    }
    return TessaramindStatusPresentation::billingPageURL(user, siteRoot);
}

QString helpText(const std::optional<QuotaInfo>& quota)
{
    return TessaramindStatusPresentation::tokenTopUpHelpText(quota);
}

bool isSafeToOpen(const QUrl& url)
{
    return TessaramindStatusPresentation::isSafeWebAddress(url);
}

} // namespace TokenTopUp
