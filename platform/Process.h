// The program's life: start, arguments, and its end.
#pragma once

#include <string>

// Prepares the console and the break handling; prints nothing.
void PlatformStart(int argc, char **argv);

// Ends the program with the status, after the console is put back as it was.
[[noreturn]] void PlatformExit(int status);

int ArgumentCount();
// 1-based, as the shell delivered it.
std::string Argument(int n);
