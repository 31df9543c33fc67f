#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "accountrecords.h"
#include "tessaraminderror.h"

struct PlatformResponse;

// The connection state of the web-platform client: disconnected, connecting,
// connected, quota warning (with the remaining share, below 0.1) or error (with the
// platform error of the last connection attempt).
struct PlatformConnectionState {
    enum class Kind { disconnected, connecting, connected, quotaWarning, error };
    Kind kind = Kind::disconnected;
    double remainingShare = 0; // quotaWarning only
    TessaramindError error; // error only

    static PlatformConnectionState disconnected() { return {}; }
    static PlatformConnectionState connecting() { return {Kind::connecting, 0, {}}; }
    static PlatformConnectionState connected() { return {Kind::connected, 0, {}}; }
    static PlatformConnectionState quotaWarning(double remaining) { return {Kind::quotaWarning, remaining, {}}; }
    static PlatformConnectionState failed(const TessaramindError& error) { return {Kind::error, 0, error}; }

    // Connected or quota warning: the platform serves requests.
    bool isOnline() const { return kind == Kind::connected || kind == Kind::quotaWarning; }

    bool operator==(const PlatformConnectionState&) const = default;
};
using ConnectionState = PlatformConnectionState;

// The account connection as the platform client keeps it: the connection state, the
// account, its quota, the last connection error and the quota counters of the reply
// headers. The platform client writes it; views and other subsystems read it and
// observe its signals, which fire on real changes only. The program's client drives
// shared(); tests give a client an instance of their own.
class PlatformConnection : public QObject {
    Q_OBJECT
public:
    explicit PlatformConnection(QObject* parent = nullptr);
    static PlatformConnection& shared();

    PlatformConnectionState connectionState() const { return m_state; }
    void setConnectionState(const PlatformConnectionState& state);

    std::optional<TessaramindUser> user() const { return m_user; }
    void setUser(const std::optional<TessaramindUser>& user);
    std::optional<QuotaInfo> quota() const { return m_quota; }
    void setQuota(const std::optional<QuotaInfo>& quota);
    // The latest connection failure; never cleared.
    std::optional<TessaramindError> lastError() const { return m_lastError; }
    void setLastError(const TessaramindError& error);

    // From the "X-Quota-Remaining", "X-Quota-Limit" and "X-Quota-Used" reply headers.
    std::optional<qint64> quotaRemaining() const { return m_quotaRemaining; }
    std::optional<qint64> quotaLimit() const { return m_quotaLimit; }
    std::optional<qint64> quotaUsed() const { return m_quotaUsed; }
    // quotaRemaining / quotaLimit when both are known and the limit is above 0.
    std::optional<double> quotaRemainingRatio() const;

    // The plan flag of the "X-Plan-Active" reply header ("true" or "false", also "1"
    // or "0"), as the latest reply that carried a readable one gave it.
    std::optional<bool> reportedPlanActive() const { return m_reportedPlanActive; }
    // Forgets the header's plan flag (a disconnect does).
    void clearReportedPlanActive();
    // Whether the account has a plan in force: the header's flag when the platform
    // reported one, else the account's own plan flag, else false.
    bool hasValidPlan() const;

    // Takes the quota headers and the plan flag of a reply (values that are not whole
    // decimal integers, or a flag that is neither true nor false, are ignored, nothing
    // is cleared), then moves connected to quota warning when less
    // than a tenth is left, and quota warning back to connected at a tenth or more.
    // Other states are left alone.
    void absorbQuotaHeaders(const PlatformResponse& response);

signals:
    void connectionStateChanged();
    void userChanged();
    void quotaChanged();
    void lastErrorChanged();
    void quotaCountersChanged();
    // hasValidPlan may have changed.
    void planChanged();

private:
    PlatformConnectionState m_state;
    std::optional<TessaramindUser> m_user;
    std::optional<QuotaInfo> m_quota;
    std::optional<TessaramindError> m_lastError;
    std::optional<qint64> m_quotaRemaining;
    std::optional<qint64> m_quotaLimit;
    std::optional<qint64> m_quotaUsed;
    std::optional<bool> m_reportedPlanActive;
};
