#include "platformconnection.h"

#include "settings/appsettings.h"

PlatformConnection& PlatformConnection::shared()
{
    static PlatformConnection* connection = [] {
        auto* created = new PlatformConnection;
        AppSettings::setPlatformServingProbe([created] {
            const auto kind = created->connectionState().kind;
            return kind == PlatformConnectionState::Kind::connected
                || kind == PlatformConnectionState::Kind::quotaWarning;
        });
        return created;
    }();
    return *connection;
}

void PlatformConnection::setConnectionState(const PlatformConnectionState& state)
{
    m_state = state;
    emit connectionStateChanged();
}
