// What each system gives the directory search: the names it lists.
#pragma once

#include <string>
#include <vector>

namespace sys {

// The bare names of the regular files (or links to them) in the pattern's
// directory part whose names match its last component, in any order. 0, or
// the error number when the directory cannot be listed.
int ListMatches(const std::string &pattern, std::vector<std::string> &names);

} // namespace sys
