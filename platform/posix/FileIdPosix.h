// A file's identity as this system tells it: the device and inode number,
// and where the system keeps them the birth time (statx) and the inode's
// generation, which tell a file from another that had its number before.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/sysmacros.h>
#endif

#include "platform/FileSystem.h"

namespace sys {

// The entry at path (relative to dirfd; "" with AT_EMPTY_PATH for dirfd
// itself), fstatat's flags; its identity without the generation, and its mode.
inline bool StatIdentity(int dirfd, const char *path, int flags, FileId &id, mode_t &mode) {
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx sx {};
  if (statx(dirfd, path, flags, STATX_TYPE | STATX_MODE | STATX_INO | STATX_BTIME, &sx) == 0) {
    const bool born = (sx.stx_mask & STATX_BTIME) != 0;
    id = FileId{static_cast<uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino,
                born ? static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1000000000u +
                           sx.stx_btime.tv_nsec + 1
                     : 0,
                0};
    mode = sx.stx_mode;
    return true;
  }
  if (errno != ENOSYS)
    return false;
#endif
  struct stat st {};
  if (fstatat(dirfd, path, &st, flags) != 0)
    return false;
  id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), 0, 0};
  mode = st.st_mode;
  return true;
}

#if defined(__linux__)
// An ioctl whose number says long but whose value the kernel stores as an
// int (FS_IOC_GETVERSION, FS_IOC_GETFLAGS): read into a long, a big-endian
// machine would find it in the high half; read into an int, a file system
// that goes by the number's size (FUSE passes it on) would write past it.
// So the room of a long, and the int at its start.
inline bool IntIoctl(int fd, unsigned long request, int &value) {
  unsigned char room[sizeof(long)] = {};
  if (ioctl(fd, request, room) != 0)
    return false;
  std::memcpy(&value, room, sizeof value);
  return true;
}
#endif

// The generation of the open file, where its file system gives one.
inline void AddGeneration(int fd, FileId &id) {
#if defined(__linux__) && defined(FS_IOC_GETVERSION)
  int generation = 0;
  if (IntIoctl(fd, FS_IOC_GETVERSION, generation))
    id.generation = static_cast<uint64_t>(static_cast<uint32_t>(generation)) | (1ull << 32);
#else
  (void)fd;
  (void)id;
#endif
}

// The identity of an open file, generation included.
inline bool IdentityOfDescriptor(int fd, FileId &id) {
#if defined(AT_EMPTY_PATH)
  mode_t mode = 0;
  if (!StatIdentity(fd, "", AT_EMPTY_PATH, id, mode))
    return false;
#else
  struct stat st {};
  if (fstat(fd, &st) != 0)
    return false;
  id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), 0, 0};
#endif
  AddGeneration(fd, id);
  return true;
}

// The marks that keep a file's entry, or every entry of a directory, from
// being renamed or removed, where the system keeps them (Linux's inode
// flags, which chattr sets). The kernel stores an int here too.
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
inline constexpr int kAppendOnlyFlag = FS_APPEND_FL;
inline constexpr int kImmutableFlag = FS_IMMUTABLE_FL;
inline bool InodeFlags(int fd, int &flags) {
  return IntIoctl(fd, FS_IOC_GETFLAGS, flags);
}
#else
inline constexpr int kAppendOnlyFlag = 0;
inline constexpr int kImmutableFlag = 0;
inline bool InodeFlags(int, int &) {
  return false;
}
#endif

// A regular file's generation, which only an open file tells, added to the
// identity its name (relative to dirfd) gave: the file is opened for reading
// only (with the extra flags, such as O_NOFOLLOW) and closed again, and taken
// only while it still is the file the name gave; so are its inode flags,
// where asked for. A file this user may not read is known without them.
inline void AddGenerationAt(int dirfd, const char *name, int extraFlags, FileId &id,
                            int *inodeFlags = nullptr) {
  int fd = openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags);
  if (fd < 0)
    return;
  FileId opened;
  if (IdentityOfDescriptor(fd, opened) && opened == id) {
    id = opened;
    if (inodeFlags != nullptr && !InodeFlags(fd, *inodeFlags))
      *inodeFlags = 0;
  }
  close(fd);
}

inline void AddGenerationByName(const char *name, int extraFlags, FileId &id) {
  AddGenerationAt(AT_FDCWD, name, extraFlags, id);
}

} // namespace sys
