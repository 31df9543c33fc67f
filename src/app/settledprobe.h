#pragma once

// For the start-up benchmark (bench/startup_bench): with the environment variable
// QUILLMERE_EXIT_WHEN_SETTLED set to "1", the program prints the line "settled" to
// standard output and leaves its event loop once a window has been painted for the first
// time and the event loop then has nothing left to do. Without it, nothing is installed.
namespace SettledProbe {

// Call before the event loop runs; does nothing unless the variable asks for it.
void installIfAsked();

} // namespace SettledProbe
