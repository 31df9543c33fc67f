#include "scriptingwiring.h"

#include "automation/scriptingbridge.h"
#include "automation/scriptingbusservice.h"
#include "windowscriptingaccess.h"

#include <QObject>

namespace ScriptingWiring {

void start(QObject* owner)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    static WindowScriptingAccess access;
    ScriptingBridge::shared().setWindowAccess(&access);
    auto* service = new ScriptingBusService(owner);
    service->boot();
}

} // namespace ScriptingWiring
