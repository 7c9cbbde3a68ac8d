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
  // The blocks written before the failure stay, even when a signal ends the
  // program during the report.
  UnmarkOutputUnderWay();
  std::string report = FormatRunError(number, where);
  TerminalFlush();
  if (gToConsole)
    TerminalWrite(report);
  else
    WriteReportToStandardOutput(report);
  PlatformExit(number);
}

} // namespace sys
