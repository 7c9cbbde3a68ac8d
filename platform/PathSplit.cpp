/*
 * Splits a path by position alone, so the three parts joined again give the path.
 */
#include "platform/PathSplit.h"

namespace sys {

PathParts SplitPathAt(const std::string &path, std::string_view separators) {
  PathParts parts;
  size_t last = path.find_last_of(separators);
  size_t nameStart = last == std::string::npos ? 0 : last + 1;
  parts.directory = path.substr(0, nameStart);
  // Searching from nameStart passes over dots in directories: with "/" as separator,
  // "a.b/c.tar.gz" gives "a.b/", "c" and ".tar.gz".
  size_t dot = path.find('.', nameStart);
  if (dot == std::string::npos) {
    parts.name = path.substr(nameStart);
  } else {
    parts.name = path.substr(nameStart, dot - nameStart);
    parts.extension = path.substr(dot);
  }
  return parts;
}

} // namespace sys
