/*
 * Turns account, quota and connection records into the colours, texts and addresses the views
 * show. The functions keep no state. Those for the top-up build on each other: the platform's own
 * address is tried first and the site's billing page is the fallback, while the help text takes
 * its percentage from the margin function. Missing values are replaced by derived or fixed ones,
 * or the result is none.
 */
#include "tessaramindstatuspresentation.h"

#include "settings/l10n.h"
#include "settings/localizedformatters.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace TessaramindStatusPresentation {

namespace {

const QColor red(255, 59, 48);
const QColor orange(255, 149, 0);
const QColor green(52, 199, 89);

// The platform's default integer format: the desktop locale's grouping.
QString number(qint64 n)
{
    return QLocale::system().toString(n);
}

QString resetText(const std::optional<QString>& resetsAt)
{
    if (!resetsAt)
        return L10n::f(QStringLiteral("views.tokentopup.reset_pending"));
    return LocalizedFormatters::formatDateTimeMedium(*resetsAt);
}

// Compares whole names, so a longer name that merely starts with "localhost" does not match. The
// host must come in lower case, and QUrl gives an IPv6 host without brackets.
bool isLoopbackHost(const QString& host)
{
    return host == u"127.0.0.1" || host == u"::1" || host == u"localhost";
}

} // namespace

// Without a default branch, compilers that check enum switches can point out a kind added later.
QColor statusColor(const PlatformConnectionState& state, bool hasValidPlan)
{
    using Kind = PlatformConnectionState::Kind;
    switch (state.kind) {
    case Kind::error: return red;
    case Kind::connected:
    case Kind::quotaWarning: return hasValidPlan ? green : orange;
    case Kind::disconnected:
    case Kind::connecting: break;
    }
    QColor grey(142, 142, 147);
    grey.setAlphaF(0.6);
    return grey;
}

std::optional<TessaramindMonthlyTokenStatus> monthlyTokenStatus(const std::optional<QuotaInfo>& quota)
{
    // A limit above 0 is also what keeps the ratio below from dividing by zero.
    if (!quota || !quota->aiTokensMonthly || quota->aiTokensMonthly->limit <= 0)
        return std::nullopt;
    const MonthlyTokenQuota& monthly = *quota->aiTokensMonthly;
    TessaramindMonthlyTokenStatus status;
    status.limit = monthly.limit;
    // Remaining comes first because a missing used is derived from it. With limit 1000 and used
    // 800, 200 remain and the ratio 0.2 is orange; used 1200 gives 0 and red. With both missing,
    // remaining is 1000 and used 0.
    status.remaining = monthly.remaining ? *monthly.remaining
                                         : std::max<qint64>(0, monthly.limit - monthly.used.value_or(0));
    status.used = monthly.used ? *monthly.used : std::max<qint64>(0, monthly.limit - status.remaining);
    const double ratio = double(status.remaining) / double(status.limit);
    // Both bounds are exclusive: 50 of 1000 is already orange, 250 of 1000 already green.
    status.color = ratio < 0.05 ? red : ratio < 0.25 ? orange : green;
    status.inlineLabel =
        L10n::f(QStringLiteral("views.tokentopup.gauge_label"), {number(status.remaining), number(status.limit)});
    status.helpText =
        L10n::f(QStringLiteral("views.tokentopup.gauge_help"),
                {number(status.used), number(status.remaining), number(status.limit), resetText(monthly.resetsAt)});
    return status;
}

// User information is refused because text before an @ can pass for the host. The port is not
// looked at, so http to localhost passes on any port.
bool isSafeWebAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    return scheme == u"http" && isLoopbackHost(url.host().toLower());
}

std::optional<QUrl> billingPageURL(const std::optional<TessaramindUser>& user, const QString& siteRoot)
{
    QUrl page(siteRoot, QUrl::StrictMode);
    if (!page.isValid() || page.host().isEmpty())
        return std::nullopt;
    // Appends to the root's own path: an empty path becomes "/app", "/x" becomes "/x/app". The
    // root is therefore expected without a final slash.
    page.setPath(page.path() + QStringLiteral("/app"));
    QString query = QStringLiteral("section=billing&context=ai-tokens&source=quillmere");
    // Encoding keeps a name from adding parameters of its own: "a&b" goes in as "a%26b".
    if (user && user->username && !user->username->isEmpty())
        query += QStringLiteral("&account_hint=") + QString::fromLatin1(QUrl::toPercentEncoding(*user->username));
    // Strict mode makes the address invalid if the query holds a character not allowed there,
    // hence the second check.
    page.setQuery(query, QUrl::StrictMode);
    if (!page.isValid())
        return std::nullopt;
    return page;
}

std::optional<QUrl> tokenTopUpURL(const std::optional<QuotaInfo>& quota, const std::optional<TessaramindUser>& user,
                                  const QString& siteRoot)
{
    // The address comes from the platform's reply: only a secure page is taken; any
    // other leads to the site's own billing page.
    if (quota && quota->topUp && quota->topUp->accountUrl) {
        const QUrl given(*quota->topUp->accountUrl, QUrl::StrictMode);
        if (isSafeWebAddress(given))
            return given;
    }
    return billingPageURL(user, siteRoot);
}

// Resolves the address just as opening it does, so the two cannot disagree for the same arguments.
bool canOpenTokenTopUp(const std::optional<QuotaInfo>& quota, const std::optional<TessaramindUser>& user,
                       const QString& siteRoot)
{
    return tokenTopUpURL(quota, user, siteRoot).has_value();
}

QString tokenTopUpButtonTitle(const std::optional<QuotaInfo>& quota)
{
    if (quota && quota->topUp && quota->topUp->enabled)
        return L10n::f(QStringLiteral("views.tokentopup.add_credit"));
    return L10n::f(QStringLiteral("views.tokentopup.open_billing"));
}

int marginPercent(const std::optional<double>& pricingMarginRate)
{
    if (!pricingMarginRate)
        return 5;
    // Rounding matters as well as the range: 0.29 x 100 comes out just below 29 in floating point,
    // and a bare cast would give 28.
    const double percent = std::round(*pricingMarginRate * 100.0);
    // A rate the platform sends may be anything: outside an int's range (or not a
    // number) the cast would be undefined.
    if (!std::isfinite(percent) || percent < double(std::numeric_limits<int>::min())
        || percent > double(std::numeric_limits<int>::max()))
        return 5;
    return int(percent);
}

QString tokenTopUpHelpText(const std::optional<QuotaInfo>& quota)
{
    if (!quota || !quota->topUp)
        return L10n::f(QStringLiteral("views.tokentopup.help_account"));
    const TokenTopUpInfo& topUp = *quota->topUp;
    const QString margin = QString::number(marginPercent(topUp.pricingMarginRate));
    const QString currency = topUp.currency.value_or(QStringLiteral("EUR"));
    if (topUp.enabled) {
        // The platform's own description is used only while top-up is enabled; otherwise the text
        // is built from margin and currency.
        if (topUp.description)
            return *topUp.description;
        return L10n::f(QStringLiteral("views.tokentopup.help_enabled"), {margin, currency});
    }
    return L10n::f(QStringLiteral("views.tokentopup.help_disabled"), {margin, currency});
}

} // namespace TessaramindStatusPresentation
