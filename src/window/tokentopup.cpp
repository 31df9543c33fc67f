/*
 * Turns the quota data of an account into what the window shows about AI tokens, and works out
 * where a top-up leads. monthlyTokenStatus() fills gaps in the monthly numbers before it makes the
 * colour and texts. topUpURL() prefers the address given with the quota and otherwise builds a
 * billing page from the site root. The functions keep no state; a missing result means there is
 * nothing to show or open.
 */
#include "tokentopup.h"

#include <QDateTime>
#include <QLocale>
#include <QtMath>

namespace TokenTopUp {

namespace {

QString number(qint64 n)
{
    return QLocale::system().toString(n);
}

QString resetText(const std::optional<QString>& resetsAt)
{
    if (!resetsAt || resetsAt->isEmpty())
        return QStringLiteral("pending");
    QDateTime parsed = QDateTime::fromString(*resetsAt, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(*resetsAt, Qt::ISODate);
    // Text that neither ISO form can read is shown as it came.
    if (!parsed.isValid())
        return *resetsAt;
    // The day is the local one: 23:30 UTC on 31 January reads as 1 February in a zone one hour
    // ahead.
    return QLocale::system().toString(parsed.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

} // namespace

std::optional<MonthlyTokenStatus> monthlyTokenStatus(const std::optional<QuotaInfo>& quota)
{
    if (!quota || !quota->aiTokensMonthly || quota->aiTokensMonthly->limit <= 0)
        return std::nullopt;
    const MonthlyTokenQuota& monthly = *quota->aiTokensMonthly;
    MonthlyTokenStatus status;
    status.limit = monthly.limit;
    // Either number may be missing and is then derived from the other. With a limit of 1000, used
    // 1200 and no remaining, the difference of -200 is raised to 0; with remaining 300 and no
    // used, the next line gives 700. With neither, the full limit remains.
    status.remaining = std::max<qint64>(0, monthly.remaining.value_or(monthly.limit - monthly.used.value_or(0)));
    status.used = std::max<qint64>(0, monthly.used.value_or(monthly.limit - status.remaining));
    const double share = double(status.remaining) / double(status.limit);
    // The bounds belong to the milder colour: of 1000 tokens, 49 left is the first colour, 50 the
    // second and 250 the third. The limit is above 0 here, so the division is defined.
    status.color = share < 0.05 ? QColor(255, 59, 48) : share < 0.25 ? QColor(255, 149, 0) : QColor(52, 199, 89);
    status.inlineLabel =
        QStringLiteral("Tokens ") + number(status.remaining) + QStringLiteral(" / ") + number(status.limit);
    status.helpText = number(status.used) + QStringLiteral(" used, ") + number(status.remaining)
        + QStringLiteral(" remaining of ") + number(status.limit) + QStringLiteral(" monthly AI tokens. Reset: ")
        + resetText(monthly.resetsAt) + QStringLiteral(".");
    return status;
}

std::optional<QUrl> topUpURL(const std::optional<QuotaInfo>& quota, const std::optional<TessaramindUser>& user,
                             const QString& siteRoot)
{
    // An address without a scheme or host is passed over, and the built page is used.
    if (quota && quota->topUp && quota->topUp->accountUrl) {
        const QUrl given(*quota->topUp->accountUrl, QUrl::StrictMode);
        if (given.isValid() && !given.scheme().isEmpty() && !given.host().isEmpty())
            return given;
    }
    QUrl page(siteRoot, QUrl::StrictMode);
    if (!page.isValid() || page.host().isEmpty())
        return std::nullopt;
    // The path is extended, not replaced: a root ending in /base leads to /base/app.
    page.setPath(page.path() + QStringLiteral("/app"));
    QString query = QStringLiteral("section=billing&context=ai-tokens&source=quillmere");
    const QString name = user && user->username ? user->username->trimmed() : QString();
    // Encoding keeps the name inside its own parameter: "a&b" becomes "a%26b". The encoded form is
    // plain ASCII, so the Latin-1 conversion loses nothing.
    if (!name.isEmpty())
        query += QStringLiteral("&account_hint=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    page.setQuery(query, QUrl::StrictMode);
    if (!page.isValid())
        return std::nullopt;
    return page;
}

QString helpText(const std::optional<QuotaInfo>& quota)
{
    if (!quota || !quota->topUp)
        return QStringLiteral("Buy additional AI token credit through your Tessaramind account.");
    const TokenTopUpInfo& topUp = *quota->topUp;
    // The rate is a fraction shown as a whole percentage: 0.126 becomes 13, and a missing rate 5.
    const QString margin = QString::number(qRound(topUp.pricingMarginRate.value_or(0.05) * 100));
    const QString currency = topUp.currency.value_or(QStringLiteral("EUR"));
    if (topUp.enabled) {
        if (topUp.description && !topUp.description->isEmpty())
            return *topUp.description;
        return QStringLiteral("Buy additional AI token credit through Tessaramind with a ") + margin
            + QStringLiteral("% margin in ") + currency + QStringLiteral(".");
    }
    return QStringLiteral("Open your Tessaramind billing area to activate a plan or purchase additional AI token "
                          "credit. Additional credit is priced with a ")
        + margin + QStringLiteral("% margin in ") + currency + QStringLiteral(".");
}

// Accepts https to a host, and http only to this machine by exact host name. A URL with user info
// is refused under either scheme. host() gives an IPv6 address without brackets, hence the bare
// ::1.
bool isSafeToOpen(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    const QString host = url.host().toLower();
    return scheme == u"http" && (host == u"127.0.0.1" || host == u"::1" || host == u"localhost");
}

} // namespace TokenTopUp
