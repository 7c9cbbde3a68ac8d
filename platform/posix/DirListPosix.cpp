/*
 * Finds regular files by pattern or by exact name and appends their bare names to the caller's
 * vector, returning 0 or an error number. Names arrive in the order readdir gives them, and what
 * the vector already held stays.
 */
#include "platform/DirList.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/Wildcard.h"
#include "platform/posix/ErrorNumbersPosix.h"

namespace sys {

// The directory part is taken literally; the wildcards work in the last
// component only.
int ListMatches(const std::string &pattern, std::vector<std::string> &names) {
  if (pattern.find('\0') != std::string::npos)
    return ErrorNumberFor(EINVAL);
  size_t slash = pattern.find_last_of('/');
  std::string directory = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);

  DIR *dir = opendir(directory.c_str());
  if (dir == nullptr)
    return ErrorNumberFor(errno, MissingPart::Directory);
  int dirFd = dirfd(dir);
  while (struct dirent *entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !MatchesPattern(name, last))
      continue;
    struct stat st {};
    if (fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
      names.emplace_back(name);
  }
  closedir(dir);
  return 0;
}

// stat follows a link, as the listing's test does.
int LookUpName(const std::string &name, std::vector<std::string> &names) {
  if (name.find('\0') != std::string::npos)
    return ErrorNumberFor(EINVAL);
  struct stat st {};
  // A name that isn't there is an empty result, not a failure.
  if (stat(name.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? 0 : ErrorNumberFor(errno);
  // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
  if (S_ISREG(st.st_mode))
    names.push_back(name.substr(name.find_last_of('/') + 1));
  return 0;
}

} // namespace sys
