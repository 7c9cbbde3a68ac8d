/*
 * Ends the program on a run-time error: the report goes to standard output, or to the console once
 * that is chosen, and the error number becomes the exit status.
 */
#include "platform/RunError.h"

#include <windows.h>

#include "platform/Interrupt.h"
#include "platform/Process.h"
#include "platform/windows/RunErrorStream.h"
#include "platform/windows/Terminal.h"

namespace sys {

namespace {
bool gToConsole = false;
} // namespace

void SendRunErrorsToConsole() {
  gToConsole = true;
}

// Standard output as bytes, with the system's line end.
void RunError(int number, SourcePlace where) {
  // The blocks written before the failure stay.
  UnmarkOutputUnderWay();
  std::string report = FormatRunError(number, where);
  TerminalFlush();
  if (gToConsole) {
    TerminalWrite(report);
    PlatformExit(number);
  }
  // Only the last line end changes, "x\n" to "x\r\n"; TerminalWrite does this itself for the
  // console.
  if (!report.empty() && report.back() == '\n')
    report.insert(report.size() - 1, "\r");
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const char *data = report.data();
  size_t left = report.size();
  while (output != nullptr && output != INVALID_HANDLE_VALUE && left > 0) {
    DWORD written = 0;
    // A failed or empty write gives up on the report, as retrying could loop forever.
    if (!WriteFile(output, data, static_cast<DWORD>(left), &written, nullptr) || written == 0)
      break;
    data += written;
    left -= written;
  }
  PlatformExit(number);
}

} // namespace sys
