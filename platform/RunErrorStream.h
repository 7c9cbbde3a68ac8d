// Where the run-time error report goes: standard output, until standard output
// has carried a run's own output (the empty output name). From then on it goes
// to the console, so that it never lands in the middle of that data.
#pragma once

#include <string_view>

namespace sys {

void SendRunErrorsToConsole();

// The report's bytes on standard output, with the system's line end; a
// failure is ignored, since the program ends with the error number anyway.
void WriteReportToStandardOutput(std::string_view report);

} // namespace sys
