// How the system's failures map onto the program's error numbers.
#pragma once

#include <string>

namespace sys {

// errnoValue as the system reported it; directoryMissing when the failing
// name's directory part does not exist.
int ErrorNumberFor(int errnoValue, bool directoryMissing);

// The same for a failure on a named file: tells a missing directory itself.
int ErrorNumberForName(int errnoValue, const std::string &name);

} // namespace sys
