/*
 * Record-based file access over POSIX descriptors. A File carries its descriptor, its record size
 * and whether it is a standard stream, which an empty name selects. Opening, creating and testing
 * a name return 0 or an error number for the caller to handle, while closing, sizing, seeking and
 * transfers end the program through RunError with the caller's place. Transfers count whole
 * records, and a short count means the end of input or a full disk.
 */
#include "platform/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RunError.h"
#include "platform/RunErrorStream.h"
#include "platform/posix/ErrorNumbers.h"

namespace sys {

namespace {

int Handle(const File &file) {
  return file.handle;
}

// The system calls take a C string and would stop at the NUL, acting on a shorter name than the
// one given.
bool HoldsNul(const std::string &name) {
  return name.find('\0') != std::string::npos;
}

} // namespace

bool IsOpen(const File &file) {
  return file.handle >= 0;
}

int TryOpenExisting(const std::string &name, uint32_t recordSize, Access access, File &file) {
  // Cleared first, so that a failed open doesn't leave an earlier descriptor in file.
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
  // A directory can be opened for reading without an error, so it has to be turned away here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return kErrorAccessDenied;
  }
  // Only the open must not wait. Left set, the flag would make a read from an empty pipe fail with
  // EAGAIN, which BlockRead reports as an error.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file = File{fd, recordSize, false};
  return 0;
}

EntryKind KindOfEntry(const std::string &name) {
  struct stat st {};
  // lstat looks at the entry itself, so a link counts as Other even when it leads to a regular
  // file. An entry that can't be examined counts as Missing.
  if (name.empty() || HoldsNul(name) || lstat(name.c_str(), &st) != 0)
    return EntryKind::Missing;
  return S_ISREG(st.st_mode) ? EntryKind::RegularFile : EntryKind::Other;
}

namespace {

// Never a terminal taken as the controlling one, never the target of a final link.
constexpr int kOutputFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

int CreateNew(const std::string &name, mode_t likeMode, int &fd) {
  // O_EXCL makes the check and the creation one step, and it refuses a link too, even a dangling
  // one. The mask drops the set-id and sticky bits: a source mode of 04755 asks for 0755, which
  // the umask may narrow further.
  fd = open(name.c_str(), kOutputFlags | O_CREAT | O_EXCL, likeMode & 0777);
  if (fd >= 0)
    return 0;
  return errno == EEXIST ? kErrorFileExists : ErrorNumberForName(errno, name);
}

// Opened without waiting (a FIFO put there since the look), checked, and only
// then emptied: nothing but a regular file is ever changed.
int ReplaceExisting(const std::string &name, mode_t likeMode, int &fd) {
  fd = open(name.c_str(), kOutputFlags | O_NONBLOCK);
  if (fd < 0) {
    // A link (ELOOP), a FIFO without a reader (ENXIO), or gone.
    if (errno == ELOOP || errno == ENXIO || errno == ENOENT)
      return kErrorFileExists;
    return ErrorNumberForName(errno, name);
  }
  struct stat st {};
  // The first failing step skips the rest, so the contents go only after every check and the mode
  // change have succeeded. Modes only lose bits: an existing 0664 with a source of 0640 becomes
  // 0640, while 0600 with a source of 0644 stays 0600 and needs no fchmod.
  int number = 0;
  if (fstat(fd, &st) != 0)
    number = ErrorNumberFor(errno, false);
  else if (!S_ISREG(st.st_mode))
    number = kErrorFileExists;
  // Bits are taken away before any data can arrive; a file whose mode this
  // user may not change keeps its contents.
  else if (mode_t kept = st.st_mode & likeMode & 07777;
           kept != (st.st_mode & 07777) && fchmod(fd, kept) != 0)
    number = ErrorNumberFor(errno, false);
  else if (ftruncate(fd, 0) != 0)
    number = ErrorNumberFor(errno, false);
  if (number != 0) {
    close(fd);
    fd = -1;
    return number;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return 0;
}

} // namespace

int TryCreate(const std::string &name, uint32_t recordSize, Creation creation, const File &like,
              File &file) {
  file = File{};
  if (name.empty()) {
    // From here on standard output carries data, so error reports must go elsewhere.
    SendRunErrorsToConsole();
    file = File{STDOUT_FILENO, recordSize, true};
    return 0;
  }
  if (HoldsNul(name))
    return kErrorInvalidName;
  struct stat source {};
  // like must be open: its permission bits limit those of the output.
  if (fstat(Handle(like), &source) != 0)
    return ErrorNumberFor(errno, false);
  int fd = -1;
  int number = creation == Creation::New ? CreateNew(name, source.st_mode, fd)
                                         : ReplaceExisting(name, source.st_mode, fd);
  if (number == 0)
    file = File{fd, recordSize, false};
  return number;
}

bool IsRegularFile(const File &file) {
  struct stat st {};
  return IsOpen(file) && fstat(Handle(file), &st) == 0 && S_ISREG(st.st_mode);
}

void CopyModificationTime(const File &from, File &to) {
  struct stat st {};
  if (to.standard || !IsOpen(to) || fstat(Handle(from), &st) != 0)
    return;
  // UTIME_OMIT leaves the access time alone. A later write would set a new modification time, so
  // this belongs after the last one. A failure of futimens is ignored.
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  futimens(Handle(to), times);
}

void Close(File &file, SourcePlace where) {
  if (!IsOpen(file))
    RunError(kErrorFileNotOpen, where);
  int fd = Handle(file);
  bool standard = file.standard;
  // Reset before close, so that the File no longer refers to the descriptor whatever close
  // returns. Standard streams stay open, and EINTR is not taken as a failure.
  file = File{};
  if (!standard && close(fd) != 0 && errno != EINTR)
    RunError(ErrorNumberFor(errno, false), where);
}

uint64_t FileSize(const File &file, SourcePlace where) {
  struct stat st {};
  if (!IsOpen(file))
    RunError(kErrorFileNotOpen, where);
  if (fstat(Handle(file), &st) != 0)
    RunError(ErrorNumberFor(errno, false), where);
  // A partial record at the end isn't counted: 1000 bytes in records of 128 give 7. The record
  // size must not be 0 here or in the transfers, which divide by it too.
  return static_cast<uint64_t>(st.st_size) / file.recordSize;
}

void Seek(File &file, uint64_t record, SourcePlace where) {
  if (!IsOpen(file))
    RunError(kErrorFileNotOpen, where);
  // Records count from 0: record 3 of size 128 starts at byte 384.
  if (lseek(Handle(file), static_cast<off_t>(record * file.recordSize), SEEK_SET) < 0)
    RunError(ErrorNumberFor(errno, false), where);
}

size_t BlockRead(File &file, void *buffer, size_t count, SourcePlace where) {
  if (!IsOpen(file))
    RunError(kErrorFileNotOpen, where);
  size_t wanted = count * file.recordSize;
  size_t total = 0;
  auto *bytes = static_cast<char *>(buffer);
  // A pipe or terminal may deliver less than asked, so reading goes on until the buffer is full or
  // the input ends.
  while (total < wanted) {
    ssize_t got = read(Handle(file), bytes + total, wanted - total);
    if (got == 0)
      break;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      RunError(ErrorNumberFor(errno, false), where);
    }
    total += static_cast<size_t>(got);
  }
  // With records of 128, an input ending after 300 bytes returns 2, although the other 44 bytes
  // are in the buffer as well.
  return total / file.recordSize;
}

size_t BlockWrite(File &file, const void *buffer, size_t count, SourcePlace where) {
  if (!IsOpen(file))
    RunError(kErrorFileNotOpen, where);
  size_t wanted = count * file.recordSize;
  size_t total = 0;
  const auto *bytes = static_cast<const char *>(buffer);
  while (total < wanted) {
    ssize_t put = write(Handle(file), bytes + total, wanted - total);
    if (put < 0) {
      if (errno == EINTR)
        continue;
      // A full disk or a size limit is a short transfer, which the count tells.
      if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
        break;
      RunError(ErrorNumberFor(errno, false), where);
    }
    total += static_cast<size_t>(put);
  }
  // The caller has to compare this with count, since a full disk raises no error here.
  return total / file.recordSize;
}

int CreationTest(const std::string &name) {
  if (name.empty())
    return 0;
  if (HoldsNul(name))
    return kErrorInvalidName;
  // The surest test is to create the file; O_EXCL guarantees that the one removed below was made
  // by this call.
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd >= 0) {
    close(fd);
    unlink(name.c_str());
    return 0;
  }
  if (errno != EEXIST)
    return ErrorNumberForName(errno, name);
  // It exists: it can be created over if it opens for writing. No truncation,
  // and no wait on a FIFO without a reader.
  fd = open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return ErrorNumberForName(errno, name);
  close(fd);
  return 0;
}

namespace {

// An empty name stands for standard output, so a redirected output can be compared with a named
// file.
bool StatOf(const std::string &name, struct stat &st) {
  if (name.empty())
    return fstat(STDOUT_FILENO, &st) == 0;
  return !HoldsNul(name) && stat(name.c_str(), &st) == 0;
}

} // namespace

bool SameFile(const std::string &first, const std::string &second) {
  struct stat a {
  }, b{};
  // An inode number is unique only within its device, so both must agree. Links to one file
  // compare as the same; a name that can't be looked up matches nothing.
  return StatOf(first, a) && StatOf(second, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool StandardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

} // namespace sys
