// Directory search: the entries that match a pattern, one at a time.
//
// The matches are taken when the search starts, so a search never meets a file
// created after FindFirst; searches are independent of each other.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sys {

struct DirSearch {
  std::vector<std::string> matches; // platform's own: the names taken at FindFirst
  size_t next = 0;
  std::string found; // the bare name of the current match, no directory
};

// Status 0: an entry was found and search.found holds its name; otherwise the
// system's error number (no match, no such directory).
int FindFirst(const std::string &pattern, DirSearch &search);
int FindNext(DirSearch &search);

} // namespace sys
