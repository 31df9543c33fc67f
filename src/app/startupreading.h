#pragma once

// The pages of the program's code and read-only data, and those of the Qt libraries it
// was started with, read once on a thread of its own while the start goes on.
//
// The first window runs code from all over the program and Qt, a page of it at a time.
// Each page costs something the first time the process touches it, and on some virtual
// machines dearly: about 5 µs beyond the page fault itself, which the host takes when it
// maps the page for this process. Read from another thread first, a page costs the main
// thread nothing more. Nothing is read on a machine with fewer than four cores, where the
// thread would take the main thread's time instead.
namespace StartupReading {

void readLoadedCode();

} // namespace StartupReading
