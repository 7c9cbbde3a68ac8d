#pragma once

#include "front/Program.h"

namespace kestrix {

constexpr const char *kKeyFileName = "kestrix.exe";

// The whole program: the argument check, the validation and the run.
// Returns only through the platform's exit.
[[noreturn]] void RunProgram(int argc, char **argv, const Program &program);

} // namespace kestrix
