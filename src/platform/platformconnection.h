#pragma once

#include <QObject>
#include <QString>

// The connection state of the web-platform client: disconnected, connecting,
// connected, quota warning (with the remaining share) or error (with the message).
struct PlatformConnectionState {
    enum class Kind { disconnected, connecting, connected, quotaWarning, error };
    Kind kind = Kind::disconnected;
    double remainingShare = 0; // quotaWarning only
    QString errorMessage; // error only

    static PlatformConnectionState disconnected() { return {}; }
    static PlatformConnectionState connecting() { return {Kind::connecting, 0, {}}; }
    static PlatformConnectionState connected() { return {Kind::connected, 0, {}}; }
    static PlatformConnectionState quotaWarning(double remaining) { return {Kind::quotaWarning, remaining, {}}; }
    static PlatformConnectionState error(const QString& message) { return {Kind::error, 0, message}; }

    bool operator==(const PlatformConnectionState&) const = default;
};

// The shared, observable connection state. It stays disconnected until the
// platform client connects and publishes through it.
class PlatformConnection : public QObject {
    Q_OBJECT
public:
    static PlatformConnection& shared();

    PlatformConnectionState connectionState() const { return m_state; }
    void setConnectionState(const PlatformConnectionState& state);

signals:
    void connectionStateChanged();

private:
    PlatformConnection() = default;
    PlatformConnectionState m_state;
};
