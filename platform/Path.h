// Names of files and directories in the form of the system the program runs on.
#pragma once

#include <cstddef>
#include <string>

struct PathParts {
  std::string directory; // up to and including the last separator; empty when none
  std::string name;      // from there to the first "."
  std::string extension; // from that "." to the end, the "." included
};

PathParts SplitPath(const std::string &path);

// The character that joins a directory and a name.
char DirectorySeparator();

// The longest name a directory entry may have in the current directory.
size_t LongestName();

// The current directory, with no separator at its end except at the root.
std::string CurrentDirectory();
