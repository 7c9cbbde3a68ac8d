#include "platform/Path.h"

#include <windows.h>

#include "platform/RunError.h"
#include "platform/windows/ErrorNumbersWindows.h"
#include "platform/windows/Text.h"

namespace sys {

// "\" and "/" separate directories, and ":" ends a drive ("C:NAME").
PathParts SplitPath(const std::string &path) {
  return SplitPathAt(path, "\\/:");
}

char DirectorySeparator() {
  return '\\';
}

// The root already ends in the separator: "C:\" and a name, never "C:\\".
std::string JoinPath(const std::string &directory, const std::string &name) {
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/'))
    return directory + name;
  return directory + DirectorySeparator() + name;
}

// Every file system in use takes names of 255 UTF-16 units; the name header
// holds 255 UTF-8 bytes, which are never fewer. (Asking the volume makes wine
// complain on standard error where it may not read the device.)
size_t LongestName() {
  return 255;
}

std::string CurrentDirectory() {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  for (;;) {
    if (size == 0)
      RunError(LastErrorNumber());
    std::wstring buffer(size, L'\0');
    DWORD written = GetCurrentDirectoryW(size, buffer.data());
    if (written == 0)
      RunError(LastErrorNumber());
    if (written < size) {
      buffer.resize(written);
      return ToUtf8(buffer);
    }
    size = written; // it grew in between
  }
}

} // namespace sys
