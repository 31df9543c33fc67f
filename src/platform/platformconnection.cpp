/*
 * Holds the account connection's state and emits a signal only when a stored value, or the
 * hasValidPlan answer drawn from two of them, differs. Setters compare, store and then emit, so a
 * slot that reads back sees the new value. Reply headers come in through absorbQuotaHeaders, which
 * settles the counters, then the plan flag, and last the state, because the state depends on the
 * fresh counters.
 */
#include "platformconnection.h"

#include "platformjson.h"
#include "settings/appsettings.h"
#include "tessaramindtransport.h"

PlatformConnection::PlatformConnection(QObject* parent)
    : QObject(parent)
{
}

PlatformConnection& PlatformConnection::shared()
{
    // Nothing here deletes the instance, so the pointer the probe captures outlives this call.
    static PlatformConnection* connection = [] {
        auto* created = new PlatformConnection;
        AppSettings::setPlatformServingProbe([created] { return created->connectionState().isOnline(); });
        return created;
    }();
    return *connection;
}

void PlatformConnection::setConnectionState(const PlatformConnectionState& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit connectionStateChanged();
}

void PlatformConnection::setUser(const std::optional<TessaramindUser>& user)
{
    if (m_user == user)
        return;
    // The answer is taken before and after the store: while a reported flag is present, swapping
    // the account cannot change it, and planChanged stays silent.
    const bool plan = hasValidPlan();
    m_user = user;
    emit userChanged();
    if (plan != hasValidPlan())
        emit planChanged();
}

bool PlatformConnection::hasValidPlan() const
{
    // Presence decides, not truth: a reported false overrides an account whose own flag is true.
    if (m_reportedPlanActive)
        return *m_reportedPlanActive;
    return m_user && m_user->planActive.value_or(false);
}

void PlatformConnection::clearReportedPlanActive()
{
    if (!m_reportedPlanActive)
        return;
    const bool plan = hasValidPlan();
    m_reportedPlanActive.reset();
    if (plan != hasValidPlan())
        emit planChanged();
}

void PlatformConnection::setQuota(const std::optional<QuotaInfo>& quota)
{
    if (m_quota == quota)
        return;
    m_quota = quota;
    emit quotaChanged();
}

void PlatformConnection::setLastError(const TessaramindError& error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

std::optional<double> PlatformConnection::quotaRemainingRatio() const
{
    // A limit of zero or less gives no ratio, which also keeps the division below defined.
    if (!m_quotaRemaining || !m_quotaLimit || *m_quotaLimit <= 0)
        return std::nullopt;
    return double(*m_quotaRemaining) / double(*m_quotaLimit);
}

void PlatformConnection::absorbQuotaHeaders(const PlatformResponse& response)
{
    bool changed = false;
    const auto take = [&](const QByteArray& name, std::optional<qint64>& slot) {
        const auto raw = response.header(name);
        if (!raw)
            return;
        const auto value = PlatformJson::headerInteger(*raw);
        // An unreadable or unchanged value leaves the slot alone; quotaCountersChanged then fires
        // at most once per reply, after all three are taken.
        if (!value || slot == value)
            return;
        slot = value;
        changed = true;
    };
    take("X-Quota-Limit", m_quotaLimit);
    take("X-Quota-Remaining", m_quotaRemaining);
    take("X-Quota-Used", m_quotaUsed);
    if (changed)
        emit quotaCountersChanged();

    if (const auto raw = response.header("X-Plan-Active")) {
        const QByteArray flag = raw->trimmed().toLower();
        std::optional<bool> active;
        if (flag == "true" || flag == "1")
            active = true;
        else if (flag == "false" || flag == "0")
            active = false;
        if (active && active != m_reportedPlanActive) {
            const bool plan = hasValidPlan();
            m_reportedPlanActive = active;
            if (plan != hasValidPlan())
                emit planChanged();
        }
    }

    const auto ratio = quotaRemainingRatio();
    if (!ratio)
        return;
    // With 9 of 100 left the ratio is 0.09 and connected becomes a warning; 10 of 100 gives 0.1,
    // which ends it.
    if (m_state.kind == PlatformConnectionState::Kind::connected && *ratio < 0.1)
        setConnectionState(PlatformConnectionState::quotaWarning(*ratio));
    else if (m_state.kind == PlatformConnectionState::Kind::quotaWarning && *ratio >= 0.1)
        setConnectionState(PlatformConnectionState::connected());
}
