#include "platform/RunError.h"

#include <unistd.h>

#include "platform/Interrupt.h"
#include "platform/Process.h"
#include "platform/posix/RunErrorStream.h"
#include "platform/posix/Terminal.h"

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
  if (gToConsole) {
    TerminalWrite(report);
    PlatformExit(number);
  }
  const char *data = report.data();
  size_t left = report.size();
  while (left > 0) {
    ssize_t written = write(STDOUT_FILENO, data, left);
    if (written <= 0)
      break;
    data += written;
    left -= static_cast<size_t>(written);
  }
  PlatformExit(number);
}

} // namespace sys
