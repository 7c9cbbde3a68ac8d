// What each system gives the directory search: the names it lists.
#pragma once

#include <string>
#include <vector>

namespace sys {

// The bare names of the regular files (or links to them) in the pattern's
// directory part whose names match its last component, in any order. 0, or
// the error number when the directory cannot be listed.
[[nodiscard]] int ListMatches(const std::string &pattern, std::vector<std::string> &names);

// For a name without wildcards in a directory that may be searched but not
// listed: its last component, when the name itself is a regular file (or a
// link to one), looked up without listing the directory. 0 also when it names
// nothing or no such file; else the error number.
[[nodiscard]] int LookUpName(const std::string &name, std::vector<std::string> &names);

} // namespace sys
