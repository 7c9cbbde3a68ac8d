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

// Whether the system could give a file in the current directory this bare
// name: on Linux any name of at most LongestName bytes without "/" or NUL;
// on Windows none that holds a control character, one of < > : " / \ | ? *,
// or bytes that are not UTF-8, or that is too long.
bool CanNameEntry(const std::string &entryName);

// Whether names that differ only in the case of their letters name one entry
// (Windows), so that the program's own tests of names must ignore case too.
bool NamesIgnoreCase();

// A name as the user typed it, as the system's own programs take it: Windows
// drops the dots and blanks at the end of its last component (but never all
// of it, and nothing of a "\\?\" name); Linux takes every name as typed. A
// name the search found is never passed here: it is the entry's exact name.
std::string TypedName(const std::string &typed);

// The current directory, with no separator at its end except at the root.
std::string CurrentDirectory();

} // namespace sys
