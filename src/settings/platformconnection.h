#pragma once

#include <QObject>
#include <QString>

// The connection state of the web-platform client: disconnected, connecting,
// connected, quota warning (with the remaining share) or error (with the message).
struct ConnectionState {
    enum class Kind { disconnected, connecting, connected, quotaWarning, error };
    Kind kind = Kind::disconnected;
    double remainingShare = 0;  // quotaWarning only
    QString errorMessage;       // error only

    static ConnectionState disconnected() { return {}; }
    static ConnectionState connecting() { return {Kind::connecting, 0, {}}; }
    static ConnectionState connected() { return {Kind::connected, 0, {}}; }
    static ConnectionState quotaWarning(double remaining) { return {Kind::quotaWarning, remaining, {}}; }
    static ConnectionState error(const QString& message) { return {Kind::error, 0, message}; }

    bool operator==(const ConnectionState&) const = default;
};

// The shared, observable connection state. It stays disconnected until the
// platform client connects and publishes through it.
class PlatformConnection : public QObject {
    Q_OBJECT
public:
    static PlatformConnection& shared();

    ConnectionState connectionState() const { return m_state; }
    void setConnectionState(const ConnectionState& state);

signals:
    void connectionStateChanged();

private:
    PlatformConnection() = default;
    ConnectionState m_state;
};
