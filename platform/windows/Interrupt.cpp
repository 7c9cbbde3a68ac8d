#include "platform/Interrupt.h"

#include <windows.h>

#include <string>

#include "platform/windows/Text.h"

namespace sys {

namespace {

// A fixed buffer: the control handler's thread reads it.
wchar_t gOutputName[32768];
volatile LONG gOutputMarked = 0;
// The control handler runs on a thread of its own: it waits on this lock
// while the main thread creates and marks an output.
SRWLOCK gCreating = SRWLOCK_INIT;

} // namespace

void MarkOutputUnderWay(const std::string &name) {
  InterlockedExchange(&gOutputMarked, 0);
  std::wstring wide;
  if (name.empty() || !SystemName(name, wide) ||
      wide.size() >= sizeof gOutputName / sizeof(wchar_t))
    return;
  wide.copy(gOutputName, wide.size());
  gOutputName[wide.size()] = L'\0';
  InterlockedExchange(&gOutputMarked, 1);
}

void UnmarkOutputUnderWay() {
  InterlockedExchange(&gOutputMarked, 0);
}

// The output is open with FILE_SHARE_DELETE: the name goes at once, the file
// with the program's last handle.
void RemoveInterruptedOutput() {
  AcquireSRWLockExclusive(&gCreating);
  if (InterlockedExchange(&gOutputMarked, 0) != 0)
    DeleteFileW(gOutputName);
  ReleaseSRWLockExclusive(&gCreating);
}

void HoldEndingSignals() {
  AcquireSRWLockExclusive(&gCreating);
}

void ReleaseEndingSignals() {
  ReleaseSRWLockExclusive(&gCreating);
}

} // namespace sys
