// Where the run-time error report goes: standard output, until standard output
// has carried a run's own output (the empty output name). From then on it goes
// to the console, so that it never lands in the middle of that data.
#pragma once

namespace sys {

void SendRunErrorsToConsole();

} // namespace sys
