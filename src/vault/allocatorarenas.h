#pragma once

// The C library's allocator gives threads that allocate at once arenas of their own, up
// to eight per core. An index build reads and folds notes on every core, and each arena
// keeps what its threads freed for itself, so that a process that opened a vault holds
// several megabytes of free memory spread over dozens of arenas. Called first thing in
// main(), before any thread starts, this keeps the process to a few arenas; a limit
// that the environment sets (MALLOC_ARENA_MAX) is left as it is.
namespace AllocatorArenas {

constexpr int limit = 4;

void apply();

} // namespace AllocatorArenas
