#pragma once

namespace sys {

// The place of a call in the program's source: as a default argument,
// SourcePlace::Current() takes the file and line of the caller. A platform
// operation that fails reports the place of the call that asked for it.
struct SourcePlace {
  const char *file;
  unsigned line;

  static constexpr SourcePlace Current(const char *file = __builtin_FILE(),
                                       unsigned line = __builtin_LINE()) {
    return {file, line};
  }
};

} // namespace sys
