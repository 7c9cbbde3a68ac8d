#include "platform/DirSearch.h"

#include <algorithm>

#include "platform/DirList.h"
#include "platform/ErrorNumbers.h"
#include "platform/OwnName.h"
#include "platform/Path.h"

namespace sys {

namespace {

int Advance(DirSearch &search) {
  if (search.next >= search.matches.size()) {
    search.found.clear();
    return kNoMoreFiles;
  }
  search.found = search.matches[search.next++];
  return 0;
}

bool HasWildcard(const std::string &pattern) {
  const std::string last = pattern.substr(SplitPath(pattern).directory.size());
  return last.find_first_of("*?") != std::string::npos;
}

} // namespace

// The matches are taken, and put in byte order of their names, when the
// search starts, so that a run never meets a file it created itself. A
// directory that may be searched but not read cannot be listed, yet a file in
// it can be opened by its name: an exact name is looked up there instead.
// Where the directory can be listed, the listing gives the found name, in the
// file's own spelling. No search yields an output that a run is still writing.
int FindFirst(const std::string &pattern, DirSearch &search) {
  search = DirSearch{};
  int status = ListMatches(pattern, search.matches);
  if (status == kErrorAccessDenied && !HasWildcard(pattern)) {
    search.matches.clear();
    status = LookUpName(pattern, search.matches);
  }
  if (status != 0)
    return status;
  // Another run's output under way is no file of the user's yet.
  std::erase_if(search.matches, [](const std::string &name) { return IsOwnOutputName(name); });
  std::sort(search.matches.begin(), search.matches.end());
  return Advance(search);
}

int FindNext(DirSearch &search) {
  return Advance(search);
}

} // namespace sys
