#include "platform/OwnFile.h"

#include <windows.h>

#include <aclapi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ErrorNumbers.h"
#include "platform/OwnName.h"
#include "platform/windows/ErrorNumbersWindows.h"
#include "platform/windows/FileIdWindows.h"
#include "platform/windows/Sharing.h"
#include "platform/windows/Text.h"

namespace sys {

namespace {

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
  return name.substr(0, LastComponentStart(name));
}

// Win32 opens and creates only by a whole name, never relative to a
// directory handle: the output's held directory is named by its own path as
// the system tells it now, with a separator at its end. Without a held
// directory, the name's own directory part.
std::wstring DirectoryPath(const Output &output) {
  if (output.directory != kNoHandle) {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetFinalPathNameByHandleW(static_cast<HANDLE>(output.directory),
                                                   path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length > 0 && length < path.size()) {
      std::wstring directory(path.data(), length);
      if (directory.back() != L'\\')
        directory.push_back(L'\\');
      return directory;
    }
  }
  std::wstring wide;
  return SystemName(output.name, wide) ? DirectoryOf(wide) : std::wstring();
}

// The output's entry as the calls take it: in its held directory.
bool EntryPath(const Output &output, std::wstring &path) {
  std::wstring entry;
  if (output.directory == kNoHandle)
    return SystemName(output.name, path);
  if (!ToWide(output.entry, entry))
    return false;
  path = DirectoryPath(output) + entry;
  return true;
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

// The classes and flags of Windows 10's disposition and rename records,
// which older SDK headers name only for newer targets.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionOnClose = 0x8;
constexpr DWORD kRenameReplace = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// The own file goes at its last close in one of two ways. Asked for at its
// creation (FILE_FLAG_DELETE_ON_CLOSE), nothing of it can outlive the
// process, and Windows 10 clears or sets that on-close state again by the
// extended disposition record. Where that record is unknown (older systems,
// wine), the file is marked for deletion just after its creation (a pending
// delete), and the plain disposition record clears or sets that.
bool SetOnClose(HANDLE handle, bool remove) {
  DWORD flags = kDispositionOnClose | (remove ? kDispositionDelete : 0);
  return SetFileInformationByHandle(handle, kDispositionInfoEx, &flags, sizeof flags) != 0;
}

bool SetPendingDelete(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// Whether the system has refused to take back a delete asked at the
// creation: from then on the run's own files are marked the second way. One
// output is under way at a time, so it was made the way this tells.
bool gRefusesOnClose = false;

// The own file to go at its last close again, or to stay after it.
bool MarkToGo(HANDLE handle) {
  return gRefusesOnClose ? SetPendingDelete(handle, true) : SetOnClose(handle, true);
}

bool MarkToStay(HANDLE handle) {
  return gRefusesOnClose ? SetPendingDelete(handle, false) : SetOnClose(handle, false);
}

// Renames the own file by its handle: no other opener can come between, and
// a replaced name's old file is never opened. A replace asks for the POSIX
// semantics first, which Windows 10 has on NTFS: a file that another program
// holds with delete sharing is then replaced too, its holder keeping the
// old data; elsewhere the plain rename. With a directory, the target is
// the entry in it.
DWORD Rename(HANDLE handle, HANDLE directory, const std::wstring &target, bool replace) {
  std::vector<unsigned char> record(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(record.data());
  rename->RootDirectory = directory;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  target.copy(rename->FileName, target.size());
  if (replace) {
    const DWORD flags = kRenameReplace | kRenamePosixSemantics;
    static_assert(offsetof(FILE_RENAME_INFO, RootDirectory) >= sizeof flags);
    memcpy(record.data(), &flags, sizeof flags);
    if (SetFileInformationByHandle(handle, kRenameInfoEx, rename,
                                   static_cast<DWORD>(record.size())))
      return NO_ERROR;
    memset(record.data(), 0, sizeof flags);
  }
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  if (SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(record.size())))
    return NO_ERROR;
  return GetLastError();
}

// Gives the own file its name and has it stay. A new name is given while the
// file is still marked to go where it was marked at its creation: an ending
// between the two takes the published file with it, and the name is as it
// was. A replacing file, and one with a pending delete (which takes no new
// name), is marked to stay first: an ending between the two leaves it
// complete under its hidden name, the one moment Win32 leaves open. The
// rename is the one step that Win32 takes relative to the held directory
// (its RootDirectory); where the system refuses that (wine), the target is
// the held directory's own path.
DWORD RenameOwnFile(const Output &output, bool replace) {
  const HANDLE handle = Handle(output.file);
  const HANDLE directory = static_cast<HANDLE>(output.directory);
  std::wstring entry, target;
  if (directory != nullptr ? !ToWide(output.entry, entry) || !EntryPath(output, target)
                           : !EntryPath(output, entry) || !AbsoluteSystemName(entry, target))
    return ERROR_INVALID_NAME;
  const bool stayFirst = replace || gRefusesOnClose;
  if (stayFirst && !MarkToStay(handle))
    return GetLastError();
  DWORD error =
      directory != nullptr ? Rename(handle, directory, entry, replace) : ERROR_NOT_SUPPORTED;
  if (error != NO_ERROR)
    error = Rename(handle, nullptr, target, replace);
  if (error != NO_ERROR) {
    MarkToGo(handle);
    return error;
  }
  if (!stayFirst && !MarkToStay(handle)) {
    // Published, but it would go at its close: the name is given up again.
    error = GetLastError();
    return error == NO_ERROR ? ERROR_GEN_FAILURE : error;
  }
  return NO_ERROR;
}

// Whether the volume of the open file keeps the feature (FILE_NAMED_STREAMS,
// FILE_PERSISTENT_ACLS). Wine's drives keep none.
bool VolumeKeeps(HANDLE handle, DWORD feature) {
  DWORD flags = 0;
  return GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
         (flags & feature) != 0;
}

// The stream in which Windows marks a file that came from another zone (the
// Internet): SmartScreen and Office's protected view look for it.
constexpr wchar_t kZoneStream[] = L":Zone.Identifier";

// The input's mark, if it has one, given to the own file (named `own`), as
// Windows' own extractors do, so that the data keeps what it is known as.
// A volume without named streams has no marks to give or take.
int TryCopyMark(const File &like, HANDLE ownFile, const std::wstring &own) {
  if (like.handle == kNoHandle || like.standard || !VolumeKeeps(Handle(like), FILE_NAMED_STREAMS) ||
      !VolumeKeeps(ownFile, FILE_NAMED_STREAMS))
    return 0;
  std::vector<wchar_t> path(32768);
  const DWORD length =
      GetFinalPathNameByHandleW(Handle(like), path.data(), static_cast<DWORD>(path.size()),
                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= path.size())
    return 0;
  const std::wstring markName = std::wstring(path.data(), length) + kZoneStream;
  HANDLE mark = CreateFileW(markName.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark == INVALID_HANDLE_VALUE)
    return 0; // no mark
  // Opened with delete sharing, as the own file's delete-on-close asks of
  // every later open; its own stream has no other opener.
  HANDLE copy = CreateFileW((own + kZoneStream).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = copy == INVALID_HANDLE_VALUE ? GetLastError() : NO_ERROR;
  char bytes[4096];
  DWORD got = 0;
  while (error == NO_ERROR && ReadFile(mark, bytes, sizeof bytes, &got, nullptr) && got > 0) {
    DWORD put = 0;
    if (!WriteFile(copy, bytes, got, &put, nullptr) || put != got)
      error = GetLastError() == NO_ERROR ? ERROR_WRITE_FAULT : GetLastError();
  }
  CloseHandle(mark);
  if (copy != INVALID_HANDLE_VALUE)
    CloseHandle(copy);
  // An output that came from the Internet does not pass for one that did not.
  return error == NO_ERROR ? 0 : ErrorNumberFor(error);
}

bool IsDirectory(const std::wstring &wide) {
  DWORD now = GetFileAttributesW(wide.c_str());
  return now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The entry at the system name, as it is: never followed.
int LookAt(const std::wstring &wide, NameState &state) {
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : ErrorNumberFor(error);
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  if ((attributes & kNotRegular) != 0) {
    state.kind = EntryKind::Other;
  } else {
    state.kind = EntryKind::RegularFile;
    // A read-only file is not replaced, as it could not be emptied either,
    // and neither is one whose access list denies this user writing: asked
    // for with every sharing, that access writes nothing and waits for no
    // one (a file another program holds without write sharing is no reason).
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      state.replaceRefusal = kErrorAccessDenied;
    } else {
      HANDLE writable = OpenEntry(wide, FILE_WRITE_DATA);
      if (writable != INVALID_HANDLE_VALUE)
        CloseHandle(writable);
      else if (GetLastError() == ERROR_ACCESS_DENIED)
        state.replaceRefusal = kErrorAccessDenied;
    }
    // The rename that replaces it asks for its deletion: a file that another
    // program holds without delete sharing, or that this user may not
    // delete, cannot be replaced. Asking for that access writes nothing.
    handle = OpenEntry(wide, DELETE | FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE && state.replaceRefusal == 0)
      state.replaceRefusal = kErrorCannotReplace;
  }
  if (handle == INVALID_HANDLE_VALUE)
    handle = OpenEntry(wide, FILE_READ_ATTRIBUTES);
  if (handle != INVALID_HANDLE_VALUE) {
    if (state.kind == EntryKind::RegularFile)
      IdentityOfHandle(handle, state.id);
    state.alias = ReachedByAlias(handle, wide);
    CloseHandle(handle);
  }
  return 0;
}

} // namespace

int LookAtName(const std::string &name, NameState &state) {
  state = NameState{};
  std::wstring wide;
  if (!SystemName(name, wide))
    return kErrorInvalidName;
  return LookAt(wide, state);
}

// The directory is held for the output's whole life without delete sharing:
// while held, no program can rename, move or remove it, so the path of every
// later step names it. A directory this user may not open so, or that
// another program holds for its deletion, is worked in by the whole name.
int TryOpenOutputDirectory(Output &output) {
  CloseOutputDirectory(output);
  std::wstring wide;
  if (!SystemName(output.name, wide))
    return kErrorInvalidName;
  const size_t last = wide.find_last_of(L"\\/");
  if (last == std::wstring::npos || !wide.starts_with(L"\\\\?\\")) {
    output.entry = output.name;
    return 0;
  }
  // A name ending in a separator names a directory, never a file.
  if (last + 1 == wide.size())
    return kErrorFileExists;
  output.entry = ToUtf8(wide.substr(last + 1));
  const std::wstring directory = wide.substr(0, last + 1);
  HANDLE handle = CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY)
      return kErrorPathNotFound;
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
      return ErrorNumberFor(error);
    output.entry = output.name;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    return kErrorPathNotFound;
  }
  output.directory = static_cast<NativeHandle>(handle);
  return 0;
}

void CloseOutputDirectory(Output &output) {
  if (output.directory != kNoHandle)
    CloseHandle(static_cast<HANDLE>(output.directory));
  output.directory = kNoHandle;
}

int LookAtEntry(const Output &output, NameState &state) {
  state = NameState{};
  std::wstring wide;
  if (!EntryPath(output, wide))
    return kErrorInvalidName;
  return LookAt(wide, state);
}

File StandardOutputFile() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return File{handle == INVALID_HANDLE_VALUE ? kNoHandle : static_cast<NativeHandle>(handle), 1,
              true};
}

// The run's own file: a hidden name of its own, shared with no other opener,
// and marked to go when its last handle closes, so that a crash, a kill, the
// break or a program that waits on the file leaves nothing of it. Windows
// files carry no permission bits to take from `like`; its mark of the Web
// is taken.
int TryMakeOwnFile(Output &output, const File &like) {
  output.ownName.clear();
  std::wstring wide;
  if (!SystemName(output.name, wide))
    return kErrorInvalidName;
  const std::wstring directory = DirectoryPath(output);
  constexpr DWORD kAccess = GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC;
  constexpr DWORD kAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT;
  DWORD error = ERROR_FILE_EXISTS;
  bool onClose = !gRefusesOnClose;
  for (int tries = 0; tries < kOwnNameTries && error == ERROR_FILE_EXISTS; ++tries) {
    const std::wstring own = directory + OwnEntry();
    HANDLE handle = CreateFileW(own.c_str(), kAccess, 0, nullptr, CREATE_NEW,
                                kAttributes | (onClose ? FILE_FLAG_DELETE_ON_CLOSE : 0), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      continue;
    }
    if (onClose && !SetOnClose(handle, true)) {
      // A delete asked at the creation could not be taken back for the
      // publication: this file goes at once, and the next is marked after.
      CloseHandle(handle);
      onClose = false;
      gRefusesOnClose = true;
      --tries;
      continue;
    }
    int number = TryCopyMark(like, handle, own);
    if (number == 0 && !onClose && !SetPendingDelete(handle, true))
      number = LastErrorNumber();
    if (number != 0) {
      CloseHandle(handle);
      if (!onClose)
        DeleteFileW(own.c_str());
      return number;
    }
    output.file = File{static_cast<NativeHandle>(handle), 1, false};
    return 0;
  }
  return ErrorNumberFor(error);
}

namespace {

// An access list that grants this process's user all of the file, and no
// one else anything, inheriting nothing from the directory.
int TryGrantOnlyRunner(HANDLE file) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return LastErrorNumber();
  std::vector<unsigned char> user(256);
  DWORD needed = 0;
  bool known = GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()),
                                   &needed) != 0;
  if (!known && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    user.resize(needed);
    known = GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()),
                                &needed) != 0;
  }
  const DWORD tokenError = known ? NO_ERROR : GetLastError();
  CloseHandle(token);
  if (!known)
    return ErrorNumberFor(tokenError);
  PSID sid = reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
  const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
  std::vector<unsigned char> list(size);
  auto *acl = reinterpret_cast<PACL>(list.data());
  if (!InitializeAcl(acl, size, ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid))
    return LastErrorNumber();
  const DWORD set = SetSecurityInfo(file, SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl, nullptr);
  return set == ERROR_SUCCESS ? 0 : ErrorNumberFor(set);
}

} // namespace

// A new file takes its directory's inherited access list; a replacing one
// takes the accepted file's, read from that file itself (the entry opened
// without following a link and checked to be the accepted one), so that it
// is never open to more users than the old. Where that list cannot be read
// or given, the output is the runner's alone rather than the directory's. A
// volume that keeps no access lists (FAT) leaves access to its mount.
int TryTakeProtections(Output &output, const File &) {
  if (output.creation != Creation::Replace)
    return 0;
  const HANDLE own = Handle(output.file);
  if (!VolumeKeeps(own, FILE_PERSISTENT_ACLS))
    return 0;
  std::wstring wide;
  if (!EntryPath(output, wide))
    return kErrorInvalidName;
  HANDLE old = OpenEntry(wide, READ_CONTROL | FILE_READ_ATTRIBUTES);
  const bool readable = old != INVALID_HANDLE_VALUE;
  if (!readable)
    old = OpenEntry(wide, FILE_READ_ATTRIBUTES);
  if (old == INVALID_HANDLE_VALUE)
    return kErrorFileExists; // gone since it was accepted
  BY_HANDLE_FILE_INFORMATION info{};
  const bool accepted = GetFileInformationByHandle(old, &info) &&
                        (info.dwFileAttributes & kNotRegular) == 0 &&
                        IdentityFrom(info) == output.accepted;
  if (!accepted) {
    CloseHandle(old);
    return kErrorFileExists; // another file under the name meanwhile
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = readable ? GetSecurityInfo(old, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, &dacl, nullptr, &descriptor)
                             : ERROR_ACCESS_DENIED;
  CloseHandle(old);
  if (got != ERROR_SUCCESS)
    return TryGrantOnlyRunner(own);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const DWORD set = SetSecurityInfo(own, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  return set == ERROR_SUCCESS ? 0 : TryGrantOnlyRunner(own);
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
  DWORD error = RenameOwnFile(output, false);
  if (error == NO_ERROR)
    return 0;
  // Taken since it was free (a directory counts).
  std::wstring wide;
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
      (EntryPath(output, wide) && IsDirectory(wide)))
    return kErrorFileExists;
  return ErrorNumberFor(error);
}

// The name is looked at, by identity, just before the rename: Windows has no
// rename that checks what it replaces, so the moment between the two stays.
int TryNameReplacing(Output &output) {
  std::wstring wide;
  if (!EntryPath(output, wide))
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
  DWORD error = RenameOwnFile(output, true);
  if (error == NO_ERROR)
    return 0;
  if (IsDirectory(wide))
    return kErrorFileExists;
  // Held without delete sharing, or no longer this user's to delete.
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
    return kErrorCannotReplace;
  return ErrorNumberFor(error);
}

// The own file goes with its handle.
void RemoveOwnFile(Output &output) {
  MarkToGo(Handle(output.file));
  output.ownName.clear();
}

} // namespace sys
