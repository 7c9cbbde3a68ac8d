// How the system's failures map onto the program's error numbers.
#pragma once

#include <string>

namespace sys {

// What is missing when the system says ENOENT: the entry itself (file not
// found), or a directory on the name's way (path not found).
enum class MissingPart { Entry, Directory };

// errnoValue as the system reported it.
int ErrorNumberFor(int errnoValue, MissingPart missing = MissingPart::Entry);

// The same for a failure on a named file: tells a missing directory itself.
int ErrorNumberForName(int errnoValue, const std::string &name);

} // namespace sys
