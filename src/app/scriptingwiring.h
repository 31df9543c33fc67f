#pragma once

class QObject;

// Starts scripting once the program has launched: the bridge gets its view of the
// windows, skill actions run in the local skill store, and the scripting interface
// goes on the session bus.
namespace ScriptingWiring {

void start(QObject* owner);

} // namespace ScriptingWiring
