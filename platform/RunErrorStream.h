// The system's way of writing the run-time error report to standard output,
// where it goes until the run sends it to the console (SendRunErrorsToConsole
// in platform/RunError.h). Each system implements it.
#pragma once

#include <string_view>

namespace sys {

// The report's bytes on standard output, with the system's line end; a
// failure is ignored, since the program ends with the error number anyway.
void WriteReportToStandardOutput(std::string_view report);

} // namespace sys
