/*
 * Keeps one never-destroyed instance whose setter stores the state before signalling, even when
 * nothing changed.
 */
#include "platformconnection.h"

PlatformConnection& PlatformConnection::shared()
{
    static PlatformConnection* connection = new PlatformConnection;
    return *connection;
}

void PlatformConnection::setConnectionState(const ConnectionState& state)
{
    m_state = state;
    emit connectionStateChanged();
}
