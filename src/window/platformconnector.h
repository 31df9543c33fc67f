#pragma once

#include <functional>

// Connects the shared platform client when a window appears: every window does, so a
// new window connects the client again (the client joins an attempt under way). The
// connection's outcome shows in the client's own state; nothing waits for it.
namespace PlatformConnector {

// Starts the connection (TessaramindService::shared().connect() unless replaced).
void connectOnAppear();

// Tests put in their own connection; an empty function restores the client's.
void setConnect(std::function<void()> connect);

} // namespace PlatformConnector
