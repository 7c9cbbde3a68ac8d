#include "platform/Ending.h"

#include <windows.h>

#include <cstdlib>

#include "platform/Terminal.h"

namespace sys {

namespace {

// The control handler runs on a thread of its own: it waits on this lock
// while the main thread creates and marks, or publishes and unmarks, an output.
SRWLOCK gCreating = SRWLOCK_INIT;

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
    EndByBreak();
  // The console closes, or the session ends: the program ends as the system
  // ends it, with a partial output removed and the modes put back first.
  TerminalShowEnding(false);
  DiscardOutputUnderWay();
  TerminalRestore();
  return FALSE;
}

} // namespace

void InstallEndings() {
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void EndByBreak() {
  TerminalShowEnding(true);
  DiscardOutputUnderWay();
  TerminalRestore();
  ExitProcess(255);
}

void PlatformExit(int status) {
  TerminalFlush();
  TerminalRestore();
  std::exit(status);
}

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
