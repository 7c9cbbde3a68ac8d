#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Linux alone gives files without a name (O_TMPFILE), links them by
// /proc/self/fd, renames without replacing (renameat2) and starts a file's
// write-out on request (sync_file_range). Elsewhere every own file has a
// hidden name and a free name is taken by a hard link; a build may turn the
// Linux calls off to try that path on Linux.
#ifndef KESTRIX_LINUX_FILES
#if defined(__linux__)
#define KESTRIX_LINUX_FILES 1
#else
#define KESTRIX_LINUX_FILES 0
#endif
#endif
#if defined(__linux__) || defined(__FreeBSD__)
#include <sys/random.h>
#define KESTRIX_GETRANDOM 1
#endif

#include "platform/Ending.h"
#include "platform/ErrorNumbers.h"
#include "platform/File.h"
#include "platform/posix/ErrorNumbersPosix.h"

namespace sys {

namespace {

int Handle(const File &file) {
  return file.handle;
}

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
  const int64_t latest = modified > changed ? modified : changed;
  stamp.settled = Nanoseconds(now) - latest > kSettledNanoseconds;
}

} // namespace

int TryOpenExisting(const std::string &name, uint32_t recordSize, Access access, File &file,
                    FileStamp *stamp) {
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
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return kErrorAccessDenied;
  }
  // A regular file's reads and writes never wait, whatever the flag says.
  if (!S_ISREG(st.st_mode))
    fcntl(fd, F_SETFL, flags & ~(O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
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

EntryKind KindOfEntry(const std::string &name) {
  struct stat st {};
  if (name.empty() || HoldsNul(name) || lstat(name.c_str(), &st) != 0)
    return EntryKind::Missing;
  return S_ISREG(st.st_mode) ? EntryKind::RegularFile : EntryKind::Other;
}

namespace {

// Never a terminal taken as the controlling one, never the target of a final link.
constexpr int kOutputFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// The directory that holds the name, where its own file is made: both then
// lie on one file system, and the name is taken by a link or a rename.
std::string DirectoryOf(const std::string &name) {
  size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : name.substr(0, slash + 1);
}

std::string JoinedTo(const std::string &directory, const std::string &entry) {
  return directory == "." ? entry : directory + entry;
}

// A name no other run picks, hidden from a plain listing: 64 random bits.
std::string HiddenEntry() {
  static uint64_t counter = 0;
  uint64_t bits = 0;
#ifdef KESTRIX_GETRANDOM
  const bool random =
      getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits);
#else
  const bool random = false;
#endif
  if (!random) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bits = (static_cast<uint64_t>(getpid()) << 40) ^ static_cast<uint64_t>(now.tv_nsec) ^
           (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15u);
  }
  char entry[] = ".kestrix-0000000000000000.part";
  for (int i = 0; i < 16; ++i)
    entry[9 + i] = "0123456789abcdef"[(bits >> (60 - 4 * i)) & 0xF];
  return entry;
}

// Tries a few hidden names, in case another run or program holds one.
constexpr int kHiddenNameTries = 64;

// The own file under a hidden name of its own, made with O_EXCL: never an
// entry that was there before, never through a link.
int CreateHidden(const std::string &directory, mode_t mode, int &fd, std::string &ownName) {
  for (int tries = 0; tries < kHiddenNameTries; ++tries) {
    ownName = JoinedTo(directory, HiddenEntry());
    fd = open(ownName.c_str(), kOutputFlags | O_CREAT | O_EXCL, mode);
    if (fd >= 0)
      return 0;
    if (errno != EEXIST)
      break;
  }
  int number = ErrorNumberForName(errno, ownName);
  ownName.clear();
  return number;
}

// Where /proc is there to link it by, a file with no name at all: nothing
// reaches it, and whatever ends the program, the system removes it. Other
// file systems, and a system without /proc, get a hidden name.
int CreateOwnFile(const std::string &name, mode_t mode, int &fd, std::string &ownName) {
  ownName.clear();
  const std::string directory = DirectoryOf(name);
#if KESTRIX_LINUX_FILES
  fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0) {
    if (access("/proc/self/fd", X_OK) == 0)
      return 0;
    close(fd);
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return ErrorNumberForName(errno, name);
  }
#endif
  return CreateHidden(directory, mode, fd, ownName);
}

void RemoveOwnFile(Output &output) {
  if (!output.ownName.empty())
    unlink(output.ownName.c_str());
  output.ownName.clear();
}

#if KESTRIX_LINUX_FILES
// Gives a file without a name the name, which must be free.
int LinkUnnamed(int fd, const std::string &name) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
}
#endif

// A free name, never replacing what took it meanwhile. A file system without
// the no-replace rename takes a hard link, which never replaces either.
int TakeFreeName(Output &output) {
#if KESTRIX_LINUX_FILES
  if (output.ownName.empty())
    return LinkUnnamed(output.file.handle, output.name);
  if (renameat2(AT_FDCWD, output.ownName.c_str(), AT_FDCWD, output.name.c_str(),
                RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return -1;
#endif
  if (link(output.ownName.c_str(), output.name.c_str()) != 0)
    return -1;
  RemoveOwnFile(output);
  return 0;
}

#if KESTRIX_LINUX_FILES
// A file without a name takes a hidden one, to be renamed by.
int LinkUnderHiddenName(Output &output) {
  const std::string directory = DirectoryOf(output.name);
  for (int tries = 0; tries < kHiddenNameTries; ++tries) {
    std::string hidden = JoinedTo(directory, HiddenEntry());
    if (LinkUnnamed(output.file.handle, hidden) == 0) {
      output.ownName = hidden;
      return 0;
    }
    if (errno != EEXIST)
      return -1;
  }
  return -1;
}
#endif

// The name's entry, replaced in one step: whatever file it held before is
// never opened, and other names of that file keep it whole. A file system
// may write the data out within a rename over a file (ext4 does, so that a
// power loss finds the old file or the new one); that is started first, so
// that a file without a name spends no more than an instant under a hidden one.
int ReplaceName(Output &output) {
#if KESTRIX_LINUX_FILES
  if (output.ownName.empty()) {
    sync_file_range(output.file.handle, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (LinkUnderHiddenName(output) != 0)
      return -1;
  }
#endif
  return rename(output.ownName.c_str(), output.name.c_str());
}

} // namespace

int TryCreateOutput(const std::string &name, Creation creation, const File &like, Output &output) {
  output = Output{};
  output.name = name;
  output.creation = creation;
  if (name.empty()) {
    output.file = File{STDOUT_FILENO, 1, true};
    return 0;
  }
  if (HoldsNul(name))
    return kErrorInvalidName;
  struct stat source {};
  if (fstat(Handle(like), &source) != 0)
    return ErrorNumberFor(errno);
  struct stat existing {};
  bool exists = lstat(name.c_str(), &existing) == 0;
  // A name too long, or below something that is no directory, fails here,
  // before anything is written.
  if (!exists && errno != ENOENT)
    return ErrorNumberForName(errno, name);
  mode_t mode = source.st_mode & 0777;
  if (creation == Creation::New) {
    if (exists)
      return kErrorFileExists;
  } else {
    if (!exists || !S_ISREG(existing.st_mode))
      return kErrorFileExists;
    // A file this user may not write is not replaced, as it could not be
    // emptied either.
    if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0)
      return ErrorNumberForName(errno, name);
    mode = existing.st_mode & source.st_mode & 07777;
  }
  // An ending signal between the creation and the mark would leave a hidden
  // file behind: it waits until the file is marked.
  HoldEndingSignals();
  int fd = -1;
  int number = CreateOwnFile(name, creation == Creation::New ? mode : 0600, fd, output.ownName);
  if (number == 0) {
    output.file = File{fd, 1, false};
    MarkOutputUnderWay(output.ownName, output.file);
  }
  ReleaseEndingSignals();
  if (number != 0)
    return number;
  // A replaced file's bits are its own, which the umask does not narrow.
  if (creation == Creation::Replace && fchmod(fd, mode) != 0) {
    number = ErrorNumberFor(errno);
    DiscardOutput(output);
  }
  return number;
}

int TryPublishOutput(Output &output, const File &like) {
  if (output.file.standard) {
    output.file = File{};
    return 0;
  }
  int fd = output.file.handle;
  struct stat source {};
  if (fstat(Handle(like), &source) == 0) {
#if defined(__APPLE__)
    const struct timespec modified = source.st_mtimespec;
#else
    const struct timespec modified = source.st_mtim;
#endif
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    futimens(fd, times);
  }
  // No fdatasync: it would cost the disk's whole write time on every run.
  // A rename over an old file is ordered after its data by ext4 itself.
  HoldEndingSignals();
  errno = 0;
  int failed = output.creation == Creation::New ? TakeFreeName(output) : ReplaceName(output);
  int error = errno;
  int number = 0;
  if (failed != 0) {
    // Taken since it was free, or a directory since it was a file.
    number = error == EEXIST || error == EISDIR || error == ENOTEMPTY || error == ENOTDIR
                 ? kErrorFileExists
                 : ErrorNumberForName(error, output.name);
    RemoveOwnFile(output);
  }
  UnmarkOutputUnderWay();
  ReleaseEndingSignals();
  output.ownName.clear();
  struct stat published {};
  if (number == 0 && fstat(fd, &published) == 0)
    output.id =
        FileId{static_cast<uint64_t>(published.st_dev), static_cast<uint64_t>(published.st_ino)};
  Close(output.file);
  return number;
}

void DiscardOutput(Output &output) {
  if (!IsOpen(output.file))
    return;
  if (!output.file.standard) {
    HoldEndingSignals();
    RemoveOwnFile(output);
    UnmarkOutputUnderWay();
    ReleaseEndingSignals();
  }
  Close(output.file);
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

int CreationTest(const std::string &name) {
  if (name.empty())
    return 0;
  if (HoldsNul(name))
    return kErrorInvalidName;
  // The probe is made and removed as one step: no ending leaves it behind.
  HoldEndingSignals();
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  int error = errno;
  if (fd >= 0) {
    close(fd);
    unlink(name.c_str());
  }
  ReleaseEndingSignals();
  if (fd >= 0)
    return 0;
  if (error != EEXIST)
    return ErrorNumberForName(error, name);
  // It exists: it is replaced if this user may write it, and the run's own
  // file can be made beside it. Nothing is opened under the name itself.
  if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0)
    return ErrorNumberForName(errno, name);
  Output probe;
  probe.name = name;
  HoldEndingSignals();
  int number = CreateOwnFile(name, 0600, fd, probe.ownName);
  if (number == 0) {
    RemoveOwnFile(probe);
    close(fd);
  }
  ReleaseEndingSignals();
  return number;
}

namespace {

bool StatOf(const std::string &name, struct stat &st) {
  if (name.empty())
    return fstat(STDOUT_FILENO, &st) == 0;
  return !HoldsNul(name) && stat(name.c_str(), &st) == 0;
}

} // namespace

bool NamesDevice(const std::string &) {
  return false;
}

bool IdentityOf(const std::string &name, FileId &id) {
  struct stat st {};
  if (name.empty() || !StatOf(name, st))
    return false;
  id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool SameFile(const std::string &first, const std::string &second) {
  struct stat a {
  }, b{};
  return StatOf(first, a) && StatOf(second, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace sys
