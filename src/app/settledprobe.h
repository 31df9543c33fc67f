#pragma once

#include <functional>

// The moment the start is over for the user: a window has been painted for the first
// time and the event loop then has nothing left to do.
//
// For the start-up benchmark (bench/startup_bench): with the environment variable
// QUILLMERE_EXIT_WHEN_SETTLED set to "1", the program prints the line "settled" to
// standard output and leaves its event loop at that moment.
namespace SettledProbe {

// Calls settled once, at that moment. Call before the event loop runs.
void install(std::function<void()> settled);

// Does nothing unless the variable asks for it.
void installIfAsked();

} // namespace SettledProbe
