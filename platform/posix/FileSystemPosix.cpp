/*
 * Opens, stamps, reads, writes and compares files through POSIX descriptors, turning errno into
 * the program's error numbers, where 0 is success. TryOpenExisting produces the File whose
 * descriptor the size, seek, read and write calls then use; the position lives in the kernel, so a
 * seek decides where the next transfer starts. Functions given a name look it up afresh on each
 * call, while those given a File stay with what was opened, even if its name is reused.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ErrorNumbers.h"
#include "platform/File.h"
#include "platform/posix/ErrorNumbersPosix.h"
#include "platform/posix/FileIdPosix.h"

namespace sys {

namespace {

int Handle(const File &file) {
  return file.handle;
}

// c_str() ends at the first NUL, so without this test "a\0b" would reach the entry "a".
bool HoldsNul(const std::string &name) {
  return name.find('\0') != std::string::npos;
}

} // namespace

namespace {

int64_t Nanoseconds(const struct timespec &time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Changes older than this are told apart from later ones by their times: it
// is well above any file system's tick.
constexpr int64_t kSettledNanoseconds = 2000000000;

void FillStamp(const struct stat &st, FileStamp &stamp) {
#if defined(__APPLE__)
  const int64_t modified = Nanoseconds(st.st_mtimespec), changed = Nanoseconds(st.st_ctimespec);
#else
  const int64_t modified = Nanoseconds(st.st_mtim), changed = Nanoseconds(st.st_ctim);
#endif
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  stamp.id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  stamp.bytes = static_cast<uint64_t>(st.st_size);
  stamp.modified = modified;
  stamp.changed = changed;
  stamp.regular = S_ISREG(st.st_mode);
  // The later time counts, since a chmod moves only the change time. Modified at 10.0 s and
  // changed at 10.5 s, a file is unsettled at 12.4 s (1.9 s) and settled at 12.6 s (2.1 s); a time
  // in the future gives a negative age, so unsettled.
  const int64_t latest = modified > changed ? modified : changed;
  stamp.settled = Nanoseconds(now) - latest > kSettledNanoseconds;
}

} // namespace

int TryOpenExisting(const std::string &name, uint32_t recordSize, Access access, File &file,
                    FileStamp *stamp) {
  // Reset first, so that a failed open leaves no earlier handle in file.
  file = File{};
  if (name.empty()) {
    file = File{STDIN_FILENO, recordSize, true};
    return 0;
  }
  if (HoldsNul(name))
    return kErrorInvalidName;
  // No blocking on a FIFO without a writer, and never a new controlling terminal.
  int flags = (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open(name.c_str(), flags);
  if (fd < 0)
    return ErrorNumberForName(errno, name);
  struct stat st {};
  // A read-only open of a directory succeeds, so it is refused here, with the number EISDIR gives
  // a read-write open.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return kErrorAccessDenied;
  }
  // A regular file's reads and writes never wait, whatever the flag says.
  if (!S_ISREG(st.st_mode))
    fcntl(fd, F_SETFL, flags & ~(O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  // Taken from the descriptor, so the stamp describes the file opened; standard input leaves it
  // untouched.
  if (stamp != nullptr)
    FillStamp(st, *stamp);
  file = File{fd, recordSize, false};
  return 0;
}

bool StampOf(const std::string &name, FileStamp &stamp) {
  struct stat st {};
  if (name.empty() || HoldsNul(name) || stat(name.c_str(), &st) != 0)
    return false;
  FillStamp(st, stamp);
  return true;
}

// lstat does not follow a final link, so a link to a regular file is Other; a failed look of
// whatever cause is Missing.
EntryKind KindOfEntry(const std::string &name) {
  struct stat st {};
  if (name.empty() || HoldsNul(name) || lstat(name.c_str(), &st) != 0)
    return EntryKind::Missing;
  return S_ISREG(st.st_mode) ? EntryKind::RegularFile : EntryKind::Other;
}

bool IsRegularFile(const File &file) {
  struct stat st {};
  return IsOpen(file) && fstat(Handle(file), &st) == 0 && S_ISREG(st.st_mode);
}

int CloseNative(NativeHandle handle) {
  return close(handle) != 0 && errno != EINTR ? ErrorNumberFor(errno) : 0;
}

int SizeInBytes(const File &file, uint64_t &bytes) {
  struct stat st {};
  if (fstat(Handle(file), &st) != 0)
    return ErrorNumberFor(errno);
  bytes = static_cast<uint64_t>(st.st_size);
  return 0;
}

int SeekToByte(const File &file, uint64_t byte) {
  if (lseek(Handle(file), static_cast<off_t>(byte), SEEK_SET) < 0)
    return ErrorNumberFor(errno);
  return 0;
}

// End of file is success with got at 0, and got may be less than wanted.
int ReadSome(const File &file, void *buffer, size_t wanted, size_t &got) {
  for (;;) {
    ssize_t count = read(Handle(file), buffer, wanted);
    if (count >= 0) {
      got = static_cast<size_t>(count);
      return 0;
    }
    if (errno != EINTR)
      return ErrorNumberFor(errno);
  }
}

int WriteSome(const File &file, const void *buffer, size_t wanted, size_t &put) {
  for (;;) {
    ssize_t count = write(Handle(file), buffer, wanted);
    if (count >= 0) {
      put = static_cast<size_t>(count);
      return 0;
    }
    if (errno == EINTR)
      continue;
    // A full disk or a size limit is a short transfer, which the count tells.
    if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
      put = 0;
      return 0;
    }
    return ErrorNumberFor(errno);
  }
}

namespace {

// The empty name means standard output here, but standard input in TryOpenExisting.
bool StatOf(const std::string &name, struct stat &st) {
  if (name.empty())
    return fstat(STDOUT_FILENO, &st) == 0;
  return !HoldsNul(name) && stat(name.c_str(), &st) == 0;
}

} // namespace

bool NamesDevice(const std::string &) {
  return false;
}

bool IdentityOfFile(const File &file, FileId &id) {
  return IdentityOfDescriptor(file.handle, id);
}

// Links are followed and hard links match; a name that cannot be looked up equals nothing, itself
// included.
bool SameFile(const std::string &first, const std::string &second) {
  struct stat a {
  }, b{};
  return StatOf(first, a) && StatOf(second, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace sys
