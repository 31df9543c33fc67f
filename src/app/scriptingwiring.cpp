#include "scriptingwiring.h"

#include "automation/scriptingbridge.h"
#include "automation/scriptingbusservice.h"
#include "automation/skills/skillactions.h"
#include "automation/skills/skillrunner.h"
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
    // Skill actions (the palette's and the run-action command's) run in the local store.
    SkillActions::connectRunner(SkillRunner::shared());
    auto* service = new ScriptingBusService(owner);
    service->boot();
}

} // namespace ScriptingWiring
