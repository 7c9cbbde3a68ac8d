#include "platform/File.h"

#include <windows.h>

#include "platform/RunError.h"
#include "platform/RunErrorStream.h"
#include "platform/windows/ErrorNumbers.h"
#include "platform/windows/Text.h"

namespace sys {

namespace {

// Others may read, write and rename a file while the program has it open: a
// running kestrix.exe then opens as the key, as an open file does on Linux.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The largest transfer one ReadFile or WriteFile takes.
constexpr size_t kLargestTransfer = 1u << 30;

HANDLE Handle(const File &file) {
  return static_cast<HANDLE>(file.handle);
}

// The handle kept in a File: failed opens are kNoHandle, never INVALID_HANDLE_VALUE.
NativeHandle Kept(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoHandle : static_cast<NativeHandle>(handle);
}

HANDLE OpenNamed(const std::wstring &name, DWORD access, DWORD share, DWORD disposition,
                 DWORD flags) {
  return CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

} // namespace

bool IsOpen(const File &file) {
  return file.handle != kNoHandle;
}

int TryOpenExisting(const std::string &name, uint32_t recordSize, Access access, File &file) {
  file = File{};
  if (name.empty()) {
    file = File{Kept(GetStdHandle(STD_INPUT_HANDLE)), recordSize, true};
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
  file = File{Kept(handle), recordSize, false};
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

// Others may read an output, and the break handler may delete it while it is
// open; a reparse point (a link) at the name is opened as itself, never followed.
constexpr DWORD kOutputShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
constexpr DWORD kOutputFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

bool IsRegularHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

int CreateNew(const std::wstring &name, HANDLE &handle) {
  handle = OpenNamed(name, GENERIC_WRITE, kOutputShare, CREATE_NEW, kOutputFlags);
  if (handle != INVALID_HANDLE_VALUE)
    return 0;
  DWORD error = GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? kErrorFileExists
                                                                     : ErrorNumberFor(error);
}

// Opened, checked, and only then emptied: nothing but a regular file is ever changed.
int ReplaceExisting(const std::wstring &name, HANDLE &handle) {
  handle = OpenNamed(name, GENERIC_WRITE, kOutputShare, OPEN_EXISTING, kOutputFlags);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? kErrorFileExists : ErrorNumberFor(error);
  }
  int number = 0;
  if (!IsRegularHandle(handle))
    number = kErrorFileExists;
  else if (!SetEndOfFile(handle))
    number = LastErrorNumber();
  if (number != 0) {
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
  return number;
}

} // namespace

// Windows files carry no permission bits to take from `like`; the read-only
// attribute is not copied, so the output stays writable for the next run.
int TryCreate(const std::string &name, uint32_t recordSize, Creation creation, const File &,
              File &file) {
  file = File{};
  if (name.empty()) {
    SendRunErrorsToConsole();
    file = File{Kept(GetStdHandle(STD_OUTPUT_HANDLE)), recordSize, true};
    return 0;
  }
  std::wstring wide;
  if (!SystemName(name, wide))
    return kErrorInvalidName;
  HANDLE handle = INVALID_HANDLE_VALUE;
  int number = creation == Creation::New ? CreateNew(wide, handle) : ReplaceExisting(wide, handle);
  if (number == 0)
    file = File{Kept(handle), recordSize, false};
  return number;
}

bool IsRegularFile(const File &file) {
  return IsOpen(file) && IsRegularHandle(Handle(file));
}

void CopyModificationTime(const File &from, File &to) {
  FILETIME written{};
  if (to.standard || !IsOpen(to) || !IsOpen(from) ||
      !GetFileTime(Handle(from), nullptr, nullptr, &written))
    return;
  SetFileTime(Handle(to), nullptr, nullptr, &written);
}

void Close(File &file, SourcePlace where) {
  if (!IsOpen(file))
    RunError(kErrorFileNotOpen, where);
  HANDLE handle = Handle(file);
  bool standard = file.standard;
  file = File{};
  if (!standard && !CloseHandle(handle))
    RunError(LastErrorNumber(), where);
}

uint64_t FileSize(const File &file, SourcePlace where) {
  if (!IsOpen(file))
    RunError(kErrorFileNotOpen, where);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(Handle(file), &size))
    RunError(LastErrorNumber(), where);
  return static_cast<uint64_t>(size.QuadPart) / file.recordSize;
}

void Seek(File &file, uint64_t record, SourcePlace where) {
  if (!IsOpen(file))
    RunError(kErrorFileNotOpen, where);
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(record * file.recordSize);
  if (!SetFilePointerEx(Handle(file), position, nullptr, FILE_BEGIN))
    RunError(LastErrorNumber(), where);
}

size_t BlockRead(File &file, void *buffer, size_t count, SourcePlace where) {
  if (!IsOpen(file))
    RunError(kErrorFileNotOpen, where);
  size_t wanted = count * file.recordSize;
  size_t total = 0;
  auto *bytes = static_cast<char *>(buffer);
  while (total < wanted) {
    DWORD ask =
        static_cast<DWORD>(wanted - total < kLargestTransfer ? wanted - total : kLargestTransfer);
    DWORD got = 0;
    if (!ReadFile(Handle(file), bytes + total, ask, &got, nullptr)) {
      // A pipe whose writer has gone has ended, as a file ends.
      DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
        break;
      RunError(ErrorNumberFor(error), where);
    }
    if (got == 0)
      break;
    total += got;
  }
  return total / file.recordSize;
}

size_t BlockWrite(File &file, const void *buffer, size_t count, SourcePlace where) {
  if (!IsOpen(file))
    RunError(kErrorFileNotOpen, where);
  size_t wanted = count * file.recordSize;
  size_t total = 0;
  const auto *bytes = static_cast<const char *>(buffer);
  while (total < wanted) {
    DWORD ask =
        static_cast<DWORD>(wanted - total < kLargestTransfer ? wanted - total : kLargestTransfer);
    DWORD put = 0;
    if (!WriteFile(Handle(file), bytes + total, ask, &put, nullptr)) {
      // A full disk or quota is a short transfer, which the count tells.
      if (ErrorNumberFor(GetLastError()) == kErrorDiskWrite)
        break;
      RunError(LastErrorNumber(), where);
    }
    if (put == 0)
      break;
    total += put;
  }
  return total / file.recordSize;
}

int CreationTest(const std::string &name) {
  if (name.empty())
    return 0;
  std::wstring wide;
  if (!SystemName(name, wide))
    return kErrorInvalidName;
  // A file made for the test goes again when its handle closes.
  HANDLE handle = OpenNamed(wide, GENERIC_WRITE | DELETE, 0, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return 0;
  }
  DWORD error = GetLastError();
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
    return ErrorNumberFor(error);
  // It exists: it can be created over if it opens for writing. No truncation.
  handle = OpenNamed(wide, GENERIC_WRITE, kShareAll, OPEN_EXISTING, kOutputFlags);
  if (handle == INVALID_HANDLE_VALUE)
    return LastErrorNumber();
  CloseHandle(handle);
  return 0;
}

namespace {

// The volume and the file's index on it, which every name of a file shares.
bool IdentityOf(const std::string &name, BY_HANDLE_FILE_INFORMATION &info) {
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

bool SameFile(const std::string &first, const std::string &second) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return IdentityOf(first, a) && IdentityOf(second, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

} // namespace sys
