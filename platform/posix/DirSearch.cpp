/*
 * Runs a file search in two steps over a list taken once. FindFirst reads the whole directory into
 * the DirSearch, sorts the matches and hands out the first; FindNext steps through that list
 * without touching the directory again, so later changes on disk don't show.
 */
#include "platform/DirSearch.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/ErrorNumbers.h"
#include "platform/posix/Wildcard.h"

namespace {

constexpr int kNoMoreFiles = 18;

// Moves the next match into found; past the last one it clears found and returns kNoMoreFiles, as
// it also does for a search with no match.
int Advance(DirSearch &search) {
  if (search.next >= search.matches.size()) {
    search.found.clear();
    return kNoMoreFiles;
  }
  search.found = search.matches[search.next++];
  return 0;
}

} // namespace

// The directory part is taken literally; the wildcards work in the last
// component only. Only regular files, or links to them, are found.
int FindFirst(const std::string &pattern, DirSearch &search) {
  search = DirSearch{};
  if (pattern.find('\0') != std::string::npos)
    return ErrorNumberFor(EINVAL, false);
  size_t slash = pattern.find_last_of('/');
  std::string directory = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);

  DIR *dir = opendir(directory.c_str());
  // What is missing here is the directory, not a file in it, so ENOENT is mapped as ENOTDIR.
  if (dir == nullptr)
    return ErrorNumberFor(errno == ENOENT ? ENOTDIR : errno, true);
  int dirFd = dirfd(dir);
  while (struct dirent *entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !MatchesPattern(name, last))
      continue;
    struct stat st {};
    if (fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
      search.matches.emplace_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting by bytes makes it repeatable.
  std::sort(search.matches.begin(), search.matches.end());
  return Advance(search);
}

int FindNext(DirSearch &search) {
  return Advance(search);
}
