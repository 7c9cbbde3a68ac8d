// Names of files and directories in the form of the system the program runs on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

struct PathParts {
  std::string directory; // up to and including the last separator; empty when none
  std::string name;      // from there to the first "."
  std::string extension; // from that "." to the end, the "." included
};

PathParts SplitPath(const std::string &path);
// The split itself, given the characters that end a directory part on the
// system: what SplitPath does with its system's separators.
PathParts SplitPathAt(const std::string &path, std::string_view separators);

// The character that joins a directory and a name.
char DirectorySeparator();

// The name in the directory, as CurrentDirectory gives it, joined by the
// separator.
std::string JoinPath(const std::string &directory, const std::string &name);

// The longest name a directory entry may have in the current directory.
size_t LongestName();

// The current directory, with no separator at its end except at the root.
std::string CurrentDirectory();

} // namespace sys
