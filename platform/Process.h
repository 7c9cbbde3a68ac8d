// The program's start and its arguments (its ends: platform/Ending.h). Each
// system implements every function here.
#pragma once

#include <string>

namespace sys {

// Prepares the console and the break handling; prints nothing.
void PlatformStart(int argc, char **argv);

// Whether standard output can take a run's data: not a terminal, whose screen
// the raw bytes would garble, and not closed when the program started (the
// bytes would vanish into what holds its place).
bool StandardOutputTakesData();

int ArgumentCount();
// 1-based, as the shell delivered it.
std::string Argument(int n);

} // namespace sys
