// The run-time error report: "Runtime error NNN at XXXX:XXXX." on standard
// output (on the console once standard output has carried a run's own output),
// and the error number as the exit status.
//
// The place names the failing call: the first group identifies the source file
// (SourceFileId of its base name), the second is the line of the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ErrorNumbers.h"
#include "platform/SourcePlace.h"

namespace sys {

[[noreturn]] void RunError(int number, SourcePlace where = SourcePlace::Current());

// The report goes to standard output until a run's own output goes there (the
// empty output name); from then on to the console, so that it never lands in
// the middle of that data.
void SendRunErrorsToConsole();

uint16_t SourceFileId(std::string_view path);
std::string FormatRunError(int number, SourcePlace where);

} // namespace sys
