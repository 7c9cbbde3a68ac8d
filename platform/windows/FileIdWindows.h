// A file's identity as Windows tells it: the volume's serial number and the
// file's index on it, and its creation time, which tells a file from one that
// had its index before where the file system reuses indexes without a
// sequence number (wine's, on Linux; NTFS's index carries one). Wine tells
// the modification time for the creation time, so there a file whose time
// is set is another file to this identity: the answer that errs refuses.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/FileSystem.h"

namespace sys {

inline FileId IdentityFrom(const BY_HANDLE_FILE_INFORMATION &info) {
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                (static_cast<uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
                    info.ftCreationTime.dwLowDateTime,
                0};
}

// The identity of an open file (or directory).
inline bool IdentityOfHandle(HANDLE handle, FileId &id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info))
    return false;
  id = IdentityFrom(info);
  return true;
}

} // namespace sys
