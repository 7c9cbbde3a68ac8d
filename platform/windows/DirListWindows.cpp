#include "platform/DirList.h"

#include <windows.h>

#include "platform/ErrorNumbers.h"
#include "platform/Wildcard.h"
#include "platform/windows/ErrorNumbersWindows.h"
#include "platform/windows/Text.h"

namespace sys {

namespace {

// Both sides in upper case: names match whatever their case, as the system's
// own names do.
std::string Folded(std::wstring wide) {
  if (!wide.empty())
    CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return ToUtf8(wide);
}

bool IsFileEntry(const WIN32_FIND_DATAW &entry) {
  std::wstring_view name = entry.cFileName;
  return name != L"." && name != L".." &&
         (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

} // namespace

// Every entry of the directory part, matched by the shared matcher: the
// system's own matching would also match the short 8.3 names.
int ListMatches(const std::string &pattern, std::vector<std::string> &names) {
  const size_t lastStart = LastComponentStart(pattern);
  std::wstring search, last;
  if (!SystemName(pattern.substr(0, lastStart) + "*", search) ||
      !ToWide(pattern.substr(lastStart), last))
    return kErrorInvalidName;
  const std::string foldedLast = Folded(last);

  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileExW(search.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // An empty root has not even "." and "..": no match, no failure.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? 0
                                                                         : ErrorNumberFor(error);
  }
  do {
    if (IsFileEntry(entry) && MatchesPattern(Folded(entry.cFileName), foldedLast))
      names.push_back(ToUtf8(entry.cFileName));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return 0;
}

// Its attributes are those of the entry itself, a link's own, as the
// listing's test takes them. Without the listing the found name is the name
// as given, in its case, not necessarily the file's own.
int LookUpName(const std::string &name, std::vector<std::string> &names) {
  const size_t lastStart = LastComponentStart(name);
  const std::string last = name.substr(lastStart);
  std::wstring wide;
  if (last.empty())
    return 0;
  if (!SystemName(name, wide))
    return kErrorInvalidName;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0
                                                                          : ErrorNumberFor(error);
  }
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return 0;
  // A short name reaches a file of another name, which a listing would not
  // have matched: it names no match here either.
  HANDLE entry = CreateFileW(
      wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const bool alias = entry != INVALID_HANDLE_VALUE && ReachedByAlias(entry, wide);
  if (entry != INVALID_HANDLE_VALUE)
    CloseHandle(entry);
  if (!alias)
    names.push_back(last);
  return 0;
}

} // namespace sys
