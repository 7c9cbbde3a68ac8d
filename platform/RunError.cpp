#include "platform/RunError.h"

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

namespace {

// The number in `width` digits of the base, with leading zeros; upper-case
// letters.
void AppendDigits(std::string &text, unsigned value, unsigned base, int width) {
  char digits[16];
  for (int at = width - 1; at >= 0; --at) {
    digits[at] = "0123456789ABCDEF"[value % base];
    value /= base;
  }
  text.append(digits, static_cast<size_t>(width));
}

} // namespace

std::string FormatRunError(int number, SourcePlace where) {
  std::string text = "Runtime error ";
  const std::string decimal = std::to_string(number);
  text.append(decimal.size() < 3 ? 3 - decimal.size() : 0, '0').append(decimal);
  text += " at ";
  AppendDigits(text, SourceFileId(where.file), 16, 4);
  text += ':';
  AppendDigits(text, static_cast<unsigned>(where.line & 0xFFFFu), 16, 4);
  text += ".\n";
  return text;
}

} // namespace sys
