#include "scriptingwiring.h"

#include "automation/scriptedexports.h"
#include "automation/scriptingbridge.h"
#include "automation/scriptingbusservice.h"
#include "automation/skills/skillactions.h"
#include "automation/skills/skillrunner.h"
#include "automation/views/scriptedexportprogressview.h"
#include "windowscriptingaccess.h"

#include <QCoreApplication>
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
    // Exports that scripts and actions start show a window that can stop them, and end
    // with the program: their callers are answered before it goes.
    new ScriptedExportProgressView(ScriptedExports::shared(), owner);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, owner, [] {
        ScriptedExports::shared().stopAllAndWait(ExportStopReason::quitting, std::chrono::seconds(10));
    });
}

} // namespace ScriptingWiring
