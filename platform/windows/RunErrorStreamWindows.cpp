#include "platform/RunErrorStream.h"

#include <windows.h>

#include <string>

namespace sys {

void WriteReportToStandardOutput(std::string_view text) {
  // Windows ends lines in CR LF. Built by appending, not by inserting before
  // the line end, which GCC's -Wrestrict misreads in a Release build.
  const bool endsLine = !text.empty() && text.back() == '\n';
  std::string report(text.substr(0, endsLine ? text.size() - 1 : text.size()));
  if (endsLine)
    report += "\r\n";
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const char *data = report.data();
  size_t left = report.size();
  while (output != nullptr && output != INVALID_HANDLE_VALUE && left > 0) {
    DWORD written = 0;
    if (!WriteFile(output, data, static_cast<DWORD>(left), &written, nullptr) || written == 0)
      break;
    data += written;
    left -= written;
  }
}

} // namespace sys
