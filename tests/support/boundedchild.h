#pragma once

#include <QString>
#include <functional>

// Runs a piece of a test in a child process made with fork(), under limits that the
// kernel enforces: an address space of what the child already has plus extraBytes
// (RLIMIT_AS), and a bound in seconds on both its processor time (RLIMIT_CPU) and its
// wall-clock time (SIGALRM). A child that goes past a limit dies of it (an allocation
// fails and aborts, or the signal ends it), and the test fails with the reason, instead
// of the machine running out of memory or the test run hanging.
//
// Before the fork the global thread pool is emptied, so that the child starts its own
// threads; the child shares one malloc arena and at most four pool threads, so that the
// memory it reserves is what its work allocates. The work runs on the child's main
// thread with the test's QCoreApplication; it reports through its result and standard
// error (QTest macros belong to the parent). The child ends with _exit, running no
// destructors of the parent's objects.
namespace BoundedChild {

struct Outcome {
    bool passed = false; // the work ran to its end within the limits and returned true
    QString description; // what happened, for the test's failure message
};

Outcome run(qint64 extraBytes, int seconds, const std::function<bool()>& work);

} // namespace BoundedChild
