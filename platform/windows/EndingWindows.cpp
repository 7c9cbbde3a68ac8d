#include "platform/Ending.h"

#include <windows.h>

#include <cstdlib>

#include "platform/Terminal.h"

namespace sys {

namespace {

// The control handler runs on a thread of its own: it waits on this lock
// while the main thread creates and marks, or publishes and unmarks, an output.
// An SRW lock is not taken twice by one thread: each thread counts its own
// holds, and only the outermost takes and gives back the lock.
SRWLOCK gCreating = SRWLOCK_INIT;
thread_local int gHoldDepth = 0; // the calling thread's holds

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
    EndByBreak();
  // The console closes, or the session ends: the program ends as the system
  // ends it, with the modes put back and a partial output removed first.
  TerminalShowEnding(false);
  TerminalRestore();
  DiscardOutputUnderWay();
  return FALSE;
}

} // namespace

void InstallEndings() {
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void EndByBreak() {
  TerminalShowEnding(true);
  TerminalRestore();
  DiscardOutputUnderWay();
  ExitProcess(255);
}

void PlatformExit(int status) {
  TerminalFlush();
  TerminalRestore();
  std::exit(status);
}

// The own file is marked to go when its last handle closes, which the end of
// the process does however it ends: there is no name to remember.
void MarkOutputUnderWay(const Output &) {}

void UnmarkOutputUnderWay() {}

// Waits until no output is half created or half published. The program ends
// after this, and the lock stays taken, so that no other thread begins to
// publish an output before the end. A thread that holds it already (a report
// from inside a hold) keeps it.
void DiscardOutputUnderWay() {
  HoldEndingSignals();
}

void HoldEndingSignals() {
  if (gHoldDepth++ == 0)
    AcquireSRWLockExclusive(&gCreating);
}

void ReleaseEndingSignals() {
  if (--gHoldDepth == 0)
    ReleaseSRWLockExclusive(&gCreating);
}

} // namespace sys
