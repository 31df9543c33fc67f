/*
 * Puts a ScriptingBusFront on the session bus and takes it off again. The order is boot(), then
 * shutdown(): m_published is set once the front is on the bus, and without it shutdown() returns
 * at once. The on/off switch is kept apart from this, in the key-value store.
 */
#include "scriptingbusservice.h"

#include "automationlog.h"
#include "foundation/keyvaluestore.h"
#include "scriptingbusfront.h"

#include <QDBusConnection>

ScriptingBusService::ScriptingBusService(QObject* parent)
    : QObject(parent)
    , m_front(new ScriptingBusFront(this))
{
}

ScriptingBusService::~ScriptingBusService()
{
    m_front->dispose();
}

bool ScriptingBusService::boot()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcAutomation).noquote() << "Scripting is not offered: no session bus:" << bus.lastError().message();
        return false;
    }
    if (!m_front->publish(bus, objectPath)) {
        qCWarning(lcAutomation).noquote() << "Scripting is not offered: could not publish" << objectPath;
        return false;
    }
    m_published = true;
    qCInfo(lcAutomation).noquote() << "Quillmere scripting:" << commandCount << "commands registered";
    return true;
}

void ScriptingBusService::shutdown()
{
    if (!m_published)
        return;
    m_front->withdraw();
    m_published = false;
}

bool ScriptingBusService::isEnabled()
{
    // With no stored value the answer is true, so scripting counts as on until setEnabled(false).
    return KeyValueStore::shared().boolean(enabledKey).value_or(true);
}

void ScriptingBusService::setEnabled(bool enabled)
{
    KeyValueStore::shared().setBoolean(enabledKey, enabled);
}
