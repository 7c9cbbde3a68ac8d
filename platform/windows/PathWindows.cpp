#include "platform/Path.h"

#include <windows.h>

#include <string_view>

#include "platform/RunError.h"
#include "platform/windows/ErrorNumbersWindows.h"
#include "platform/windows/Text.h"

namespace sys {

// "\" and "/" separate directories, and ":" ends a drive ("C:NAME").
PathParts SplitPath(const std::string &path) {
  return SplitPathAt(path, kSeparators);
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

// What no Windows file system takes in a name, even in the "\\?\" form, and
// names of dots and blanks alone, which the "\\?\" form could make but no
// other Windows program could then open, rename or delete.
bool CanNameEntry(const std::string &entryName) {
  std::wstring wide;
  if (entryName.empty() || entryName.find('\0') != std::string::npos || !ToWide(entryName, wide) ||
      wide.size() > LongestName() || wide.find_first_not_of(L". ") == std::wstring::npos)
    return false;
  for (wchar_t c : wide)
    if (c < L' ' || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos)
      return false;
  return true;
}

bool NamesIgnoreCase() {
  return true;
}

// What CreateFileW does to the last component of a plain name; the rest of
// the path the system cleans itself when it makes it absolute.
std::string TypedName(const std::string &typed) {
  if (typed.starts_with("\\\\?\\"))
    return typed;
  const size_t lastStart = LastComponentStart(typed);
  size_t end = typed.size();
  while (end > lastStart && (typed[end - 1] == '.' || typed[end - 1] == ' '))
    --end;
  return end == lastStart ? typed : typed.substr(0, end);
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
