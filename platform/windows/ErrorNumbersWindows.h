// How the system's failures map onto the program's error numbers.
#pragma once

namespace sys {

// The code as GetLastError reported it.
int ErrorNumberFor(unsigned long systemError);

// The number for the last failure of a system call.
int LastErrorNumber();

} // namespace sys
