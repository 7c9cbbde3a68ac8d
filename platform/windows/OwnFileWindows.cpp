#include "platform/OwnFile.h"

#include <windows.h>

#include <aclapi.h>

#include <cstdint>
#include <vector>

#include "platform/ErrorNumbers.h"
#include "platform/OwnName.h"
#include "platform/windows/ErrorNumbersWindows.h"
#include "platform/windows/FileIdWindows.h"
#include "platform/windows/Text.h"

namespace sys {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kNotRegular =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;

HANDLE Handle(const File &file) {
  return static_cast<HANDLE>(file.handle);
}

// The entry itself: a reparse point (a link) at the name is never followed.
HANDLE OpenEntry(const std::wstring &name, DWORD access) {
  return CreateFileW(name.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The directory part of a system name, up to its last separator, where the
// output's own file is made: both then lie on one volume.
std::wstring DirectoryOf(const std::wstring &name) {
  size_t last = name.find_last_of(L"\\/:");
  return last == std::wstring::npos ? std::wstring() : name.substr(0, last + 1);
}

// Bits of the clock, the process and a counter; CREATE_NEW decides, not the bits.
uint64_t OwnNameBits() {
  static uint64_t counter = 0;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15u ^
         (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^ (++counter * 0xBF58476D1CE4E5B9u);
}

std::wstring OwnEntry() {
  const std::string entry = OwnOutputEntry(OwnNameBits());
  return std::wstring(entry.begin(), entry.end()); // ASCII
}

bool SetDeleteOnClose(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// Renames the own file by its handle: no other opener can come between, and
// a replaced name's old file is never opened.
DWORD RenameOwnFile(HANDLE handle, const std::string &name, bool replace) {
  std::wstring wide, target;
  if (!SystemName(name, wide) || !AbsoluteSystemName(wide, target))
    return ERROR_INVALID_NAME;
  std::vector<unsigned char> record(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(record.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  target.copy(rename->FileName, target.size());
  DWORD error = NO_ERROR;
  if (!SetDeleteOnClose(handle, false) ||
      !SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                  static_cast<DWORD>(record.size()))) {
    error = GetLastError();
    SetDeleteOnClose(handle, true);
  }
  return error;
}

bool IsDirectory(const std::string &name) {
  std::wstring wide;
  if (!SystemName(name, wide))
    return false;
  DWORD now = GetFileAttributesW(wide.c_str());
  return now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

int LookAtName(const std::string &name, NameState &state) {
  state = NameState{};
  std::wstring wide;
  if (!SystemName(name, wide))
    return kErrorInvalidName;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : ErrorNumberFor(error);
  }
  if ((attributes & kNotRegular) != 0) {
    state.kind = EntryKind::Other;
    return 0;
  }
  state.kind = EntryKind::RegularFile;
  // A read-only file is not replaced, as it could not be emptied either.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    state.replaceRefusal = kErrorAccessDenied;
  // The rename that replaces it asks for its deletion: a file that another
  // program holds without delete sharing, or that this user may not delete,
  // cannot be replaced. Asking for that access writes nothing.
  HANDLE handle = OpenEntry(wide, DELETE | FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) {
    if (state.replaceRefusal == 0)
      state.replaceRefusal = kErrorCannotReplace;
    handle = OpenEntry(wide, FILE_READ_ATTRIBUTES);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle != INVALID_HANDLE_VALUE) {
    if (GetFileInformationByHandle(handle, &info))
      state.id = IdentityFrom(info);
    CloseHandle(handle);
  }
  return 0;
}

File StandardOutputFile() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return File{handle == INVALID_HANDLE_VALUE ? kNoHandle : static_cast<NativeHandle>(handle), 1,
              true};
}

// The run's own file: a hidden name of its own, shared with no other opener,
// and marked to go when its last handle closes, so that a crash, a kill, the
// break or a program that waits on the file leaves nothing of it. Windows
// files carry no permission bits to take from `like`.
int TryMakeOwnFile(Output &output, const File &) {
  output.ownName.clear();
  std::wstring wide;
  if (!SystemName(output.name, wide))
    return kErrorInvalidName;
  const std::wstring directory = DirectoryOf(wide);
  DWORD error = ERROR_FILE_EXISTS;
  for (int tries = 0; tries < kOwnNameTries && error == ERROR_FILE_EXISTS; ++tries) {
    const std::wstring own = directory + OwnEntry();
    HANDLE handle =
        CreateFileW(own.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      if (SetDeleteOnClose(handle, true)) {
        output.file = File{static_cast<NativeHandle>(handle), 1, false};
        return 0;
      }
      error = GetLastError();
      CloseHandle(handle);
      DeleteFileW(own.c_str());
      return ErrorNumberFor(error);
    }
    error = GetLastError();
  }
  return ErrorNumberFor(error);
}

// A new file takes its directory's inherited access list; a replacing one
// takes the old file's, so that it is never open to more users than the old.
// A file system that keeps no access lists has none to copy.
int TryTakeProtections(Output &output, const File &) {
  if (output.creation != Creation::Replace)
    return 0;
  std::wstring wide;
  if (!SystemName(output.name, wide))
    return kErrorInvalidName;
  HANDLE old = OpenEntry(wide, READ_CONTROL);
  if (old == INVALID_HANDLE_VALUE)
    return 0;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD got = GetSecurityInfo(old, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor);
  CloseHandle(old);
  if (got != ERROR_SUCCESS)
    return 0;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
  SetSecurityInfo(Handle(output.file), SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  return 0;
}

// No longer hidden, and written when the input was. Windows has no call that
// starts a file's write-out without waiting for it (FlushFileBuffers waits
// for the disk), so the system's own lazy writer does it.
void FinishOwnFile(Output &output, const File &like) {
  FILE_BASIC_INFO basic{};
  FILETIME written{};
  if (like.handle != kNoHandle && GetFileTime(Handle(like), nullptr, nullptr, &written))
    basic.LastWriteTime.QuadPart = static_cast<LONGLONG>(
        (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(Handle(output.file), FileBasicInfo, &basic, sizeof basic);
}

int TryNameNew(Output &output) {
  DWORD error = RenameOwnFile(Handle(output.file), output.name, false);
  if (error == NO_ERROR)
    return 0;
  // Taken since it was free (a directory counts).
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS || IsDirectory(output.name))
    return kErrorFileExists;
  return ErrorNumberFor(error);
}

// The name is looked at, by identity, just before the rename: Windows has no
// rename that checks what it replaces, so the moment between the two stays.
int TryNameReplacing(Output &output) {
  std::wstring wide;
  if (!SystemName(output.name, wide))
    return kErrorInvalidName;
  HANDLE there = OpenEntry(wide, FILE_READ_ATTRIBUTES);
  if (there == INVALID_HANDLE_VALUE)
    return kErrorFileExists;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool accepted = GetFileInformationByHandle(there, &info) &&
                        (info.dwFileAttributes & kNotRegular) == 0 &&
                        IdentityFrom(info) == output.accepted;
  CloseHandle(there);
  if (!accepted)
    return kErrorFileExists;
  DWORD error = RenameOwnFile(Handle(output.file), output.name, true);
  if (error == NO_ERROR)
    return 0;
  if (IsDirectory(output.name))
    return kErrorFileExists;
  // Held without delete sharing, or no longer this user's to delete.
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
    return kErrorCannotReplace;
  return ErrorNumberFor(error);
}

// The own file goes with its handle.
void RemoveOwnFile(Output &output) {
  SetDeleteOnClose(Handle(output.file), true);
  output.ownName.clear();
}

bool IdentityOfFile(const File &file, FileId &id) {
  return IdentityOfHandle(Handle(file), id);
}

} // namespace sys
