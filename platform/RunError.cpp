#include "platform/RunError.h"

#include <cstdio>

#include "platform/Ending.h"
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

// FNV-1a over the base name, folded to 16 bits: stable across build
// directories and compilers' path styles, so a report from any build names
// the same file. cmake/SourceFileIds.cmake computes the same for the build's
// check and for scripts/error-place, which reads a report back.
uint16_t SourceFileId(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  uint32_t hash = 2166136261u;
  for (char c : base) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

std::string FormatRunError(int number, SourcePlace where) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\n", number,
                SourceFileId(where.file), static_cast<unsigned>(where.line & 0xFFFFu));
  return text;
}

} // namespace sys
