#include "platform/FileSystem.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ErrorNumbers.h"
#include "platform/File.h"
#include "platform/windows/ErrorNumbersWindows.h"
#include "platform/windows/FileIdWindows.h"
#include "platform/windows/Sharing.h"
#include "platform/windows/Text.h"

namespace sys {

namespace {

// The largest transfer one ReadFile or WriteFile takes.
constexpr size_t kLargestTransfer = 1u << 30;

HANDLE Handle(const File &file) {
  return static_cast<HANDLE>(file.handle);
}

// The handle as a File holds it: failed opens are kNoHandle, never INVALID_HANDLE_VALUE.
NativeHandle HandleOrNone(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoHandle : static_cast<NativeHandle>(handle);
}

HANDLE OpenNamed(const std::wstring &name, DWORD access, DWORD share, DWORD disposition,
                 DWORD flags) {
  return CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

} // namespace

namespace {

int64_t TimeOf(const FILETIME &time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

// Changes older than this, in 100-nanosecond units, are told apart from later
// ones by their times: it is well above any file system's tick (FAT keeps 2 s).
constexpr int64_t kSettledTicks = 40000000;

void FillStamp(HANDLE handle, const BY_HANDLE_FILE_INFORMATION &info, FileStamp &stamp) {
  stamp.id = IdentityFrom(info);
  stamp.bytes = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp.modified = TimeOf(info.ftLastWriteTime);
  stamp.changed = TimeOf(info.ftCreationTime);
  stamp.regular =
      GetFileType(handle) == FILE_TYPE_DISK &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const int64_t latest = stamp.modified > stamp.changed ? stamp.modified : stamp.changed;
  stamp.settled = TimeOf(now) - latest > kSettledTicks;
}

} // namespace

int TryOpenExisting(const std::string &name, uint32_t recordSize, Access access, File &file,
                    FileStamp *stamp) {
  file = File{};
  if (name.empty()) {
    file = File{HandleOrNone(GetStdHandle(STD_INPUT_HANDLE)), recordSize, true};
    return 0;
  }
  std::wstring wide;
  if (!SystemName(name, wide))
    return kErrorInvalidName;
  DWORD rights = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS: access denied.
  HANDLE handle = OpenNamed(wide, rights, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE)
    return LastErrorNumber();
  if (stamp != nullptr) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
      int number = LastErrorNumber();
      CloseHandle(handle);
      return number;
    }
    FillStamp(handle, info, *stamp);
  }
  file = File{HandleOrNone(handle), recordSize, false};
  return 0;
}

EntryKind KindOfEntry(const std::string &name) {
  std::wstring wide;
  if (name.empty() || !SystemName(name, wide))
    return EntryKind::Missing;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return EntryKind::Missing;
  constexpr DWORD kNotRegular =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
  return (attributes & kNotRegular) == 0 ? EntryKind::RegularFile : EntryKind::Other;
}

namespace {

bool IsRegularHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

} // namespace

bool IsRegularFile(const File &file) {
  return IsOpen(file) && IsRegularHandle(Handle(file));
}

int CloseNative(NativeHandle handle) {
  return CloseHandle(static_cast<HANDLE>(handle)) ? 0 : LastErrorNumber();
}

int SizeInBytes(const File &file, uint64_t &bytes) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(Handle(file), &size))
    return LastErrorNumber();
  bytes = static_cast<uint64_t>(size.QuadPart);
  return 0;
}

int SeekToByte(const File &file, uint64_t byte) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(byte);
  if (!SetFilePointerEx(Handle(file), position, nullptr, FILE_BEGIN))
    return LastErrorNumber();
  return 0;
}

int ReadSome(const File &file, void *buffer, size_t wanted, size_t &got) {
  DWORD ask = static_cast<DWORD>(wanted < kLargestTransfer ? wanted : kLargestTransfer);
  DWORD count = 0;
  got = 0;
  if (!ReadFile(Handle(file), buffer, ask, &count, nullptr)) {
    // A pipe whose writer has gone has ended, as a file ends.
    DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
      return 0;
    return ErrorNumberFor(error);
  }
  got = count;
  return 0;
}

int WriteSome(const File &file, const void *buffer, size_t wanted, size_t &put) {
  DWORD ask = static_cast<DWORD>(wanted < kLargestTransfer ? wanted : kLargestTransfer);
  DWORD count = 0;
  put = 0;
  if (!WriteFile(Handle(file), buffer, ask, &count, nullptr)) {
    // A full disk or quota is a short transfer, which the count tells.
    if (ErrorNumberFor(GetLastError()) == kErrorDiskWrite)
      return 0;
    return LastErrorNumber();
  }
  put = count;
  return 0;
}

namespace {

// The volume and the file's index on it, which every name of a file shares.
bool InformationOf(const std::string &name, BY_HANDLE_FILE_INFORMATION &info) {
  if (name.empty())
    return GetFileInformationByHandle(GetStdHandle(STD_OUTPUT_HANDLE), &info) != 0;
  std::wstring wide;
  if (!SystemName(name, wide))
    return false;
  HANDLE handle =
      OpenNamed(wide, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

} // namespace

// The reserved names, whatever their case and extension, with blanks or dots
// before the extension; superscript digits count as digits.
bool NamesDevice(const std::string &name) {
  std::wstring wide;
  if (!ToWide(name, wide))
    return false;
  if (wide.size() >= 4 && (wide[0] == L'\\' || wide[0] == L'/') &&
      (wide[1] == L'\\' || wide[1] == L'/') && (wide[2] == L'?' || wide[2] == L'.') &&
      (wide[3] == L'\\' || wide[3] == L'/'))
    return true;
  std::wstring base = wide.substr(LastComponentStart(wide));
  base = base.substr(0, base.find(L'.'));
  while (!base.empty() && (base.back() == L' ' || base.back() == L'.'))
    base.pop_back();
  if (!base.empty())
    CharUpperBuffW(base.data(), static_cast<DWORD>(base.size()));
  for (const wchar_t *reserved : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (base == reserved)
      return true;
  if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT"))) {
    wchar_t digit = base[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
           digit == L'\u00B3';
  }
  return false;
}

bool StampOf(const std::string &name, FileStamp &stamp) {
  std::wstring wide;
  if (name.empty() || !SystemName(name, wide))
    return false;
  HANDLE handle =
      OpenNamed(wide, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  if (known)
    FillStamp(handle, info, stamp);
  CloseHandle(handle);
  return known;
}

// Without the creation time, which the run's own file may not keep until its
// publication: wine tells the modification time for it, and FinishOwnFile
// gives the file its input's. The volume and index alone may match a file
// that had the index before, which refuses rather than replaces.
bool IdentityOfFile(const File &file, FileId &id) {
  if (!IdentityOfHandle(Handle(file), id))
    return false;
  id.birth = 0;
  return true;
}

namespace {

// Standard output redirected to a file whose volume cannot be read (wine
// hands a file it opened for the shell's ">" so): its file index alone, which
// then stands for it on every volume. False when not even that is known.
bool IndexOfStandardOutput(uint64_t &index) {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  FILE_ID_INFO id{};
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id))
    return false;
  static_assert(sizeof id.FileId.Identifier >= sizeof index);
  memcpy(&index, id.FileId.Identifier, sizeof index);
  return true;
}

} // namespace

// Standard output that is a file and cannot be told apart from the second
// file counts as that file: the answer that errs is the one that refuses.
bool SameFile(const std::string &first, const std::string &second) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  if (!InformationOf(second, b))
    return false;
  if (!InformationOf(first, a)) {
    uint64_t index = 0;
    if (!first.empty() || GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_DISK)
      return false;
    return !IndexOfStandardOutput(index) || index == IdentityFrom(b).index;
  }
  return IdentityFrom(a) == IdentityFrom(b);
}

} // namespace sys
