// Names of files and directories in the form of the system the program runs
// on. Each system implements every function here.
#pragma once

#include <cstddef>
#include <string>

#include "platform/PathSplit.h"

namespace sys {

// The name split at the system's separators (SplitPathAt).
PathParts SplitPath(const std::string &path);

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
