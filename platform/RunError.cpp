#include "platform/RunError.h"

#include "platform/Interrupt.h"
#include "platform/Process.h"
#include "platform/RunErrorStream.h"
#include "platform/Terminal.h"

namespace sys {

namespace {
bool gToConsole = false;
} // namespace

void SendRunErrorsToConsole() {
  gToConsole = true;
}

void RunError(int number, SourcePlace where) {
  // An output cut short by the failure must not pass for a whole one: its own
  // file goes, and its name holds what it held before.
  DiscardOutputUnderWay();
  std::string report = FormatRunError(number, where);
  TerminalFlush();
  if (gToConsole)
    TerminalWrite(report);
  else
    WriteReportToStandardOutput(report);
  PlatformExit(number);
}

} // namespace sys
