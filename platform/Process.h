// The program's life: start, arguments, and its end.
#pragma once

#include <string>

namespace sys {

// Prepares the console and the break handling; prints nothing.
void PlatformStart(int argc, char **argv);

// Ends the program with the status, after the console is put back as it was.
[[noreturn]] void PlatformExit(int status);

// In a build with KESTRIX_IN_PROCESS defined (the fuzz targets), PlatformExit
// throws this instead of ending the process.
struct ProgramEnded {
  int status;
};

// Whether standard output can take a run's data: not a terminal, whose screen
// the raw bytes would garble, and not closed when the program started (the
// bytes would vanish into what holds its place).
bool StandardOutputTakesData();

int ArgumentCount();
// 1-based, as the shell delivered it.
std::string Argument(int n);

} // namespace sys
