// The system's way of writing text to standard output: the run-time error
// report, where it goes until the run sends it to the console
// (SendRunErrorsToConsole in platform/RunError.h), and the texts of --help and
// --version, which a user pipes. Each system implements it.
#pragma once

#include <string_view>

namespace sys {

// The text's bytes on standard output, its one line end at its end in the
// system's form; a failure is ignored, since the program ends with its
// status anyway.
void WriteReportToStandardOutput(std::string_view report);

} // namespace sys
