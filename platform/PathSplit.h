// The split of a name into its directory part, name and extension, given the
// characters that end a directory part on a system.
#pragma once

#include <string>
#include <string_view>

namespace sys {

struct PathParts {
  std::string directory; // up to and including the last separator; empty when none
  std::string name;      // from there to the first "."
  std::string extension; // from that "." to the end, the "." included
};

// What SplitPath (platform/Path.h) does with its system's separators.
PathParts SplitPathAt(const std::string &path, std::string_view separators);

} // namespace sys
