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

#include "platform/SourcePlace.h"

namespace sys {

// Error numbers the program itself raises.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorTooManyFiles = 4;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorInvalidHandle = 6;
// A name that an output found other than it was told to expect.
constexpr int kErrorFileExists = 80;
// A file that the system would not let this user replace (a sticky
// directory, a file held open without delete sharing): the match is refused.
constexpr int kErrorCannotReplace = 82;
constexpr int kErrorFileNotOpen = 103;
// Every failure that has no number of its own.
constexpr int kErrorOther = 100;
constexpr int kErrorDiskWrite = 101;
constexpr int kErrorInvalidName = 123;
constexpr int kErrorHardware = 162;

[[noreturn]] void RunError(int number, SourcePlace where = SourcePlace::Current());

// The report goes to standard output until a run's own output goes there (the
// empty output name); from then on to the console, so that it never lands in
// the middle of that data.
void SendRunErrorsToConsole();

uint16_t SourceFileId(std::string_view path);
std::string FormatRunError(int number, SourcePlace where);

} // namespace sys
