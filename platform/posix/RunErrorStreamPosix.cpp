/*
 * Writes a report unbuffered to standard output, resuming after short writes.
 */
#include "platform/RunErrorStream.h"

#include <unistd.h>

namespace sys {

void WriteReportToStandardOutput(std::string_view report) {
  const char *data = report.data();
  size_t left = report.size();
  while (left > 0) {
    ssize_t written = write(STDOUT_FILENO, data, left);
    // Zero also stops the loop, which could otherwise spin without progress.
    if (written <= 0)
      break;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

} // namespace sys
