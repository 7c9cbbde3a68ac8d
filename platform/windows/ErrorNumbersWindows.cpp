#include "platform/windows/ErrorNumbersWindows.h"

#include <windows.h>

#include "platform/ErrorNumbers.h"

namespace sys {

namespace {
// Codes that not every SDK's headers name.
constexpr unsigned long kStoppedOnSymlink = 681;
constexpr unsigned long kDiskQuotaExceeded = 1295;
} // namespace

// The program's numbers 2 to 6, 32, 33 and 123 are the system's own codes; the rest
// fold into them as the Linux build folds errno values, and whatever has no
// place here is 100.
int ErrorNumberFor(unsigned long systemError) {
  switch (systemError) {
  case ERROR_FILE_NOT_FOUND:
    return kErrorFileNotFound;
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
  case ERROR_DIRECTORY:
  case ERROR_CANT_RESOLVE_FILENAME:
  case kStoppedOnSymlink:
    return kErrorPathNotFound;
  case ERROR_TOO_MANY_OPEN_FILES:
    return kErrorTooManyFiles;
  case ERROR_SHARING_VIOLATION:
    return kErrorSharingViolation;
  case ERROR_LOCK_VIOLATION:
    return kErrorLockViolation;
  case ERROR_ACCESS_DENIED:
  case ERROR_WRITE_PROTECT:
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
  case ERROR_DELETE_PENDING:
  case ERROR_PRIVILEGE_NOT_HELD:
  case ERROR_CANT_ACCESS_FILE:
    return kErrorAccessDenied;
  case ERROR_INVALID_HANDLE:
    return kErrorInvalidHandle;
  case ERROR_INVALID_NAME:
  case ERROR_BAD_PATHNAME:
  case ERROR_FILENAME_EXCED_RANGE:
  case ERROR_INVALID_PARAMETER:
  case ERROR_NO_UNICODE_TRANSLATION:
    return kErrorInvalidName;
  case ERROR_HANDLE_DISK_FULL:
  case ERROR_DISK_FULL:
  case kDiskQuotaExceeded:
  case ERROR_FILE_TOO_LARGE:
    return kErrorDiskWrite;
  case ERROR_NOT_READY:
  case ERROR_CRC:
  case ERROR_SEEK:
  case ERROR_SECTOR_NOT_FOUND:
  case ERROR_WRITE_FAULT:
  case ERROR_READ_FAULT:
  case ERROR_GEN_FAILURE:
  case ERROR_IO_DEVICE:
    return kErrorHardware;
  default:
    return kErrorOther;
  }
}

int LastErrorNumber() {
  return ErrorNumberFor(GetLastError());
}

} // namespace sys
