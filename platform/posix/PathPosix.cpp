#include "platform/Path.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

#include "platform/RunError.h"
#include "platform/posix/ErrorNumbersPosix.h"

namespace sys {

// "/" is the only separator; "\" and ":" are ordinary characters in a name.
PathParts SplitPath(const std::string &path) {
  return SplitPathAt(path, "/");
}

char DirectorySeparator() {
  return '/';
}

// At the root the separator doubles ("//kestrix.exe"), which names the same file.
std::string JoinPath(const std::string &directory, const std::string &name) {
  return directory + DirectorySeparator() + name;
}

size_t LongestName() {
  long longest = pathconf(".", _PC_NAME_MAX);
  return longest > 0 ? static_cast<size_t>(longest) : 255;
}

bool CanNameEntry(const std::string &entryName) {
  return !entryName.empty() && entryName != "." && entryName != ".." &&
         entryName.find_first_of(std::string_view("/\0", 2)) == std::string::npos &&
         entryName.size() <= LongestName();
}

bool NamesIgnoreCase() {
  return false;
}

std::string TypedName(const std::string &typed) {
  return typed;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE)
      RunError(ErrorNumberFor(errno));
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

} // namespace sys
