#include "platform/DirSearch.h"

#include <algorithm>

#include "platform/DirList.h"

namespace sys {

namespace {

// The status that ends every search, the DOS code for "no more files": the
// runs see the same end of a search on every system.
constexpr int kNoMoreFiles = 18;

int Advance(DirSearch &search) {
  if (search.next >= search.matches.size()) {
    search.found.clear();
    return kNoMoreFiles;
  }
  search.found = search.matches[search.next++];
  return 0;
}

} // namespace

// The matches are taken, and put in byte order of their names, when the
// search starts, so that a run never meets a file it created itself.
int FindFirst(const std::string &pattern, DirSearch &search) {
  search = DirSearch{};
  if (int status = ListMatches(pattern, search.matches); status != 0)
    return status;
  std::sort(search.matches.begin(), search.matches.end());
  return Advance(search);
}

int FindNext(DirSearch &search) {
  return Advance(search);
}

} // namespace sys
