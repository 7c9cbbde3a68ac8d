#include "platform/RunErrorStream.h"

#include <windows.h>

#include <string>

namespace sys {

void WriteReportToStandardOutput(std::string_view text) {
  std::string report(text);
  if (!report.empty() && report.back() == '\n')
    report.insert(report.size() - 1, "\r");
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
