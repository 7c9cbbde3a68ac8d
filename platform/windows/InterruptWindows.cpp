#include "platform/Interrupt.h"

#include <windows.h>

namespace sys {

namespace {

// The control handler runs on a thread of its own: it waits on this lock
// while the main thread creates and marks, or publishes and unmarks, an output.
SRWLOCK gCreating = SRWLOCK_INIT;

} // namespace

// The own file is marked to go when its last handle closes, which the end of
// the process does however it ends: there is no name to remember.
void MarkOutputUnderWay(const std::string &, const File &) {}

void UnmarkOutputUnderWay() {}

// Waits until no output is half created or half published. The program ends
// after this, and the lock stays taken, so that no other thread begins to
// publish an output before the end.
void DiscardOutputUnderWay() {
  AcquireSRWLockExclusive(&gCreating);
}

void HoldEndingSignals() {
  AcquireSRWLockExclusive(&gCreating);
}

void ReleaseEndingSignals() {
  ReleaseSRWLockExclusive(&gCreating);
}

} // namespace sys
