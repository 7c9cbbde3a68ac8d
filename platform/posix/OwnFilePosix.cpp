#include "platform/OwnFile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Linux alone gives files without a name (O_TMPFILE), links them by
// /proc/self/fd, renames without replacing or exchanging two entries
// (renameat2), starts a file's write-out on request (sync_file_range) and
// keeps ACLs and attributes as xattrs. Elsewhere every own file has a hidden
// name and a free name is taken by a hard link; a build may turn the Linux
// calls off to try that path on Linux.
#ifndef KESTRIX_LINUX_FILES
#if defined(__linux__)
#define KESTRIX_LINUX_FILES 1
#else
#define KESTRIX_LINUX_FILES 0
#endif
#endif
#if KESTRIX_LINUX_FILES
#include <sys/xattr.h>
#endif
#if defined(__linux__) || defined(__FreeBSD__)
#include <sys/random.h>
#define KESTRIX_GETRANDOM 1
#endif

#include "platform/ErrorNumbers.h"
#include "platform/OwnName.h"
#include "platform/PathSplit.h"
#include "platform/posix/ErrorNumbersPosix.h"
#include "platform/posix/FileIdPosix.h"

namespace sys {

namespace {

// Never a terminal taken as the controlling one, never the target of a final link.
constexpr int kOutputFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

bool HoldsNul(const std::string &name) {
  return name.find('\0') != std::string::npos;
}

// The directory part of a name, as a name of its own: "." for a bare name.
std::string DirectoryPath(const std::string &name) {
  const std::string directory = SplitPathAt(name, "/").directory;
  return directory.empty() ? std::string(".") : directory;
}

// 64 random bits, or where the system gives none, bits no other run at this
// moment has: O_EXCL decides, not the bits.
uint64_t OwnNameBits() {
  static uint64_t counter = 0;
  uint64_t bits = 0;
#ifdef KESTRIX_GETRANDOM
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits))
    return bits;
#endif
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (static_cast<uint64_t>(getpid()) << 40) ^ static_cast<uint64_t>(now.tv_nsec) ^
         (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15u);
}

// The identity of an entry of the output's directory, never through a link.
bool EntryIdentity(const Output &output, const std::string &entry, FileId &id) {
  mode_t mode = 0;
  return StatIdentity(output.directory, entry.c_str(), AT_SYMLINK_NOFOLLOW, id, mode);
}

// Whether the entry of the output's directory names the run's own file.
bool EntryHoldsOwn(const Output &output, const std::string &entry) {
  FileId named, own;
  return !entry.empty() && EntryIdentity(output, entry, named) &&
         IdentityOfDescriptor(output.file.handle, own) && named == own;
}

// Whether the hidden name still names the run's own file: another program may
// have put a file of its own there, which is never published or removed.
bool HiddenHoldsOwn(const Output &output) {
  return EntryHoldsOwn(output, output.ownName);
}

// The own file under a hidden name of its own, made with O_EXCL: never an
// entry that was there before, never through a link.
int CreateHidden(Output &output, mode_t mode) {
  for (int tries = 0; tries < kOwnNameTries; ++tries) {
    output.ownName = OwnOutputEntry(OwnNameBits());
    int fd =
        openat(output.directory, output.ownName.c_str(), kOutputFlags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      output.file = File{fd, 1, false};
      return 0;
    }
    if (errno != EEXIST)
      break;
  }
  int number = ErrorNumberForName(errno, output.name);
  output.ownName.clear();
  return number;
}

#if KESTRIX_LINUX_FILES
// Gives a file without a name an entry of the output's directory, which must be free.
int LinkUnnamed(const Output &output, const std::string &entry) {
  const std::string path = "/proc/self/fd/" + std::to_string(output.file.handle);
  return linkat(AT_FDCWD, path.c_str(), output.directory, entry.c_str(), AT_SYMLINK_FOLLOW);
}

// A file without a name takes a hidden one, to be renamed by.
int LinkUnderHiddenName(Output &output) {
  for (int tries = 0; tries < kOwnNameTries; ++tries) {
    std::string hidden = OwnOutputEntry(OwnNameBits());
    if (LinkUnnamed(output, hidden) == 0) {
      output.ownName = hidden;
      return 0;
    }
    if (errno != EEXIST)
      return -1;
  }
  return -1;
}
#endif

// Whether a call failed only because the file system lacks it: FUSE and
// older kernels have no rename flags, and FAT and exFAT no hard links.
#if KESTRIX_LINUX_FILES
bool Unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}
#endif
bool NoHardLinks(int error) {
  return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}
// A mode or owner a file system does not keep (FAT, exFAT): its mount's
// options decide who may do what with every file on it.
bool KeepsNoProtections(int error) {
  return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// A name the file system refuses (NTFS: "a:b", FAT: a trailing blank):
// kErrorInvalidName, so that the run refuses that one match.
int NameFailure(int error, const std::string &name) {
  return error == EINVAL || error == EILSEQ || error == ENAMETOOLONG
             ? kErrorInvalidName
             : ErrorNumberForName(error, name);
}

// A free name's failure: taken (a directory put there counts), or the error.
int NewNameFailure(int error, const std::string &name) {
  return error == EEXIST || error == EISDIR || error == ENOTEMPTY ? kErrorFileExists
                                                                  : NameFailure(error, name);
}

// A replaced name's failure: gone or no longer a file; refused by the system
// (a sticky directory, an append-only or immutable mark, the entry in use);
// or the error.
int ReplaceFailure(int error, const std::string &name) {
  switch (error) {
  case ENOENT:
  case EEXIST:
  case EISDIR:
  case ENOTEMPTY:
  case ENOTDIR:
    return kErrorFileExists;
  case EPERM:
  case EACCES:
  case EBUSY:
    return kErrorCannotReplace;
  default:
    return NameFailure(error, name);
  }
}

// Whether the open directory or file is marked append-only or immutable:
// then no entry in it, or no entry of it, can be renamed or removed. False
// where the file system keeps no such marks.
bool MarkedUnchangeable(int fd) {
  int flags = 0;
  return InodeFlags(fd, flags) && (flags & (kAppendOnlyFlag | kImmutableFlag)) != 0;
}

// The same for a directory held only to name it (O_PATH): its marks are read
// through a descriptor of its own, opened for that alone. A directory this
// user may not read is taken as unmarked: its rename then tells.
bool DirectoryMarkedUnchangeable(int directory) {
  int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool marked = MarkedUnchangeable(fd);
  close(fd);
  return marked;
}

// What stands under `entry` of `dirfd`; `directory` is that directory opened
// (its marks and its owner), or -1 where the look goes by the whole name.
int LookAt(int dirfd, const char *entry, int directory, const std::string &name, NameState &state) {
  state = NameState{};
  mode_t mode = 0;
  if (!StatIdentity(dirfd, entry, AT_SYMLINK_NOFOLLOW, state.id, mode)) {
    state.id = FileId{};
    // Free; a missing directory is the own file's failure to tell.
    return errno == ENOENT ? 0 : NameFailure(errno, name);
  }
  if (!S_ISREG(mode)) {
    state.kind = EntryKind::Other;
    return 0;
  }
  state.kind = EntryKind::RegularFile;
  // A file marked append-only or immutable keeps its entry, whoever asks.
  int flags = 0;
  AddGenerationAt(dirfd, entry, O_NOFOLLOW, state.id, &flags);
  if ((flags & (kAppendOnlyFlag | kImmutableFlag)) != 0 ||
      (directory >= 0 && DirectoryMarkedUnchangeable(directory))) {
    state.replaceRefusal = kErrorCannotReplace;
    return 0;
  }
  // A file this user may not write is not replaced, as it could not be
  // emptied either.
  if (faccessat(dirfd, entry, W_OK, AT_EACCESS) != 0) {
    state.replaceRefusal = ErrorNumberForName(errno, name);
    return 0;
  }
  // In a sticky directory only the file's owner, the directory's owner and a
  // privileged user may replace its entry.
  struct stat parent {
  }, file{};
  const uid_t user = geteuid();
  if (user != 0 &&
      (directory >= 0 ? fstat(directory, &parent) : stat(DirectoryPath(name).c_str(), &parent)) ==
          0 &&
      (parent.st_mode & S_ISVTX) != 0 && fstatat(dirfd, entry, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
      file.st_uid != user && parent.st_uid != user)
    state.replaceRefusal = kErrorCannotReplace;
  return 0;
}

// The accepted file, opened to read its protections from: never through a
// link, for reading where this user may (its attributes through the
// descriptor), else only to name it (Linux's O_PATH, its attributes through
// /proc). -1 when nothing can be opened there.
struct AcceptedFile {
  int fd = -1;
  bool pathOnly = false;
};

AcceptedFile OpenAccepted(const Output &output) {
  AcceptedFile file;
  file.fd = openat(output.directory, output.entry.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#if defined(O_PATH)
  if (file.fd < 0 && errno == EACCES) {
    file.fd = openat(output.directory, output.entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    file.pathOnly = true;
  }
#endif
  return file;
}

#if KESTRIX_LINUX_FILES
std::string ProcPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

ssize_t GetAttribute(const AcceptedFile &file, const char *attribute, void *value, size_t size) {
  if (!file.pathOnly)
    return fgetxattr(file.fd, attribute, value, size);
  return getxattr(ProcPath(file.fd).c_str(), attribute, value, size);
}

ssize_t ListAttributes(const AcceptedFile &file, char *names, size_t size) {
  if (!file.pathOnly)
    return flistxattr(file.fd, names, size);
  return listxattr(ProcPath(file.fd).c_str(), names, size);
}

// The file's access ACL: true with it (empty when the file has none), false
// when one may stand but cannot be read.
bool AccessAclOf(const AcceptedFile &file, std::vector<char> &acl) {
  acl.clear();
  ssize_t size = GetAttribute(file, "system.posix_acl_access", nullptr, 0);
  if (size < 0)
    return errno == ENODATA || errno == ENOTSUP;
  acl.resize(static_cast<size_t>(size));
  size = GetAttribute(file, "system.posix_acl_access", acl.data(), acl.size());
  if (size < 0)
    return false;
  acl.resize(static_cast<size_t>(size));
  return true;
}

// The file's "user." attributes, copied where they can be read; they grant
// no access, so one that cannot be copied is left out.
void CopyUserAttributes(const AcceptedFile &file, int fd) {
  ssize_t size = ListAttributes(file, nullptr, 0);
  if (size <= 0)
    return;
  std::vector<char> names(static_cast<size_t>(size));
  size = ListAttributes(file, names.data(), names.size());
  std::vector<char> value;
  for (ssize_t at = 0; at < size;) {
    const std::string attribute(names.data() + at);
    at += static_cast<ssize_t>(attribute.size()) + 1;
    if (attribute.rfind("user.", 0) != 0)
      continue;
    ssize_t length = GetAttribute(file, attribute.c_str(), nullptr, 0);
    if (length < 0)
      continue;
    value.resize(static_cast<size_t>(length));
    length = GetAttribute(file, attribute.c_str(), value.data(), value.size());
    if (length >= 0)
      fsetxattr(fd, attribute.c_str(), value.data(), static_cast<size_t>(length), 0);
  }
}
#endif

#if KESTRIX_LINUX_FILES
// Whether what an exchange brought out from under the name, now under the
// hidden name, is the accepted file: a regular file of that identity, its
// generation included.
bool DisplacedIsAccepted(const Output &output) {
  FileId displaced;
  mode_t mode = 0;
  const char *own = output.ownName.c_str();
  if (!StatIdentity(output.directory, own, AT_SYMLINK_NOFOLLOW, displaced, mode) || !S_ISREG(mode))
    return false;
  AddGenerationAt(output.directory, own, O_NOFOLLOW, displaced);
  return displaced == output.accepted;
}
#endif

// The protections of the accepted file, open as `old`, given to the own file.
int GiveProtections(Output &output, const AcceptedFile &old, const File &like) {
  const int fd = output.file.handle;
  struct stat accepted {
  }, own{}, source{};
  if (fstat(old.fd, &accepted) != 0 || fstat(fd, &own) != 0)
    return ErrorNumberForName(errno, output.name);
  mode_t mode = accepted.st_mode & 0777;
  if (like.handle != kNoHandle && fstat(like.handle, &source) == 0)
    mode &= source.st_mode;
  // The owner and group where this user may give them (root: both; a user:
  // a group of theirs); a class whose holder cannot be kept gets no access.
  if ((own.st_uid != accepted.st_uid || own.st_gid != accepted.st_gid) &&
      fchown(fd, accepted.st_uid, accepted.st_gid) != 0) {
    if (own.st_gid != accepted.st_gid && fchown(fd, static_cast<uid_t>(-1), accepted.st_gid) != 0)
      mode &= ~static_cast<mode_t>(070);
    if (own.st_uid != accepted.st_uid)
      mode &= ~static_cast<mode_t>(0700);
  }
#if KESTRIX_LINUX_FILES
  // The old file's access ACL, or none: a default ACL of the directory that
  // the own file took must not add readers the old file did not have.
  std::vector<char> acl;
  bool aclKept = AccessAclOf(old, acl);
  if (aclKept && !acl.empty())
    aclKept = fsetxattr(fd, "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  else if (aclKept && fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA &&
           errno != ENOTSUP)
    aclKept = false;
  if (!aclKept)
    mode &= ~static_cast<mode_t>(077);
  CopyUserAttributes(old, fd);
#endif
  // The bits last: on a file with an ACL they narrow its mask and the owner's
  // and others' entries, and the umask never narrows a replaced file's bits.
  if (fchmod(fd, mode) != 0 && !KeepsNoProtections(errno))
    return ErrorNumberFor(errno);
  return 0;
}

} // namespace

int LookAtName(const std::string &name, NameState &state) {
  state = NameState{};
  if (HoldsNul(name))
    return kErrorInvalidName;
  return LookAt(AT_FDCWD, name.c_str(), -1, name, state);
}

// The directory is held only to name it where the system can (Linux's
// O_PATH: no permission asked, nothing read), else opened for reading.
int TryOpenOutputDirectory(Output &output) {
  CloseOutputDirectory(output);
  if (HoldsNul(output.name))
    return kErrorInvalidName;
  const PathParts parts = SplitPathAt(output.name, "/");
  output.entry = parts.name + parts.extension;
  // A name ending in "/" names a directory, never a file.
  if (output.entry.empty())
    return kErrorFileExists;
  const std::string directory = parts.directory.empty() ? std::string(".") : parts.directory;
#if defined(O_PATH)
  int fd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#endif
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound : NameFailure(errno, directory);
  output.directory = fd;
  return 0;
}

void CloseOutputDirectory(Output &output) {
  if (output.directory != kNoHandle)
    close(output.directory);
  output.directory = kNoHandle;
}

int LookAtEntry(const Output &output, NameState &state) {
  return LookAt(output.directory, output.entry.c_str(), output.directory, output.name, state);
}

File StandardOutputFile() {
  return File{STDOUT_FILENO, 1, true};
}

// Where /proc is there to link it by, a file with no name at all: nothing
// reaches it, and whatever ends the program, the system removes it. Other
// file systems, and a system without /proc, get a hidden name.
int TryMakeOwnFile(Output &output, const File &like) {
  output.ownName.clear();
  mode_t mode = 0600;
  struct stat source {};
  if (output.creation == Creation::New && like.handle != kNoHandle &&
      fstat(like.handle, &source) == 0)
    mode = source.st_mode & 0777;
#if KESTRIX_LINUX_FILES
  int fd = openat(output.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0) {
    if (access("/proc/self/fd", X_OK) == 0) {
      output.file = File{fd, 1, false};
      return 0;
    }
    close(fd);
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return ErrorNumberForName(errno, output.name);
  }
#endif
  return CreateHidden(output, mode);
}

int TryTakeProtections(Output &output, const File &like) {
  if (output.creation != Creation::Replace)
    return 0;
  // Read from the accepted file itself: another file put under the name
  // since it was accepted lends the output nothing, and refuses it.
  const AcceptedFile old = OpenAccepted(output);
  if (old.fd < 0)
    return errno == ENOENT || errno == ELOOP ? kErrorFileExists
                                             : ErrorNumberForName(errno, output.name);
  FileId id;
  struct stat st {};
  int number = kErrorFileExists;
  if (IdentityOfDescriptor(old.fd, id) && id == output.accepted && fstat(old.fd, &st) == 0 &&
      S_ISREG(st.st_mode))
    number = GiveProtections(output, old, like);
  close(old.fd);
  return number;
}

// A replacing output's write-out starts now: a file system may write the
// data out within a rename over a file (ext4 does, so that a power loss finds
// the old file or the new one), and started here it keeps the own file's
// moment under a hidden name short. A new name's write-out is left to the
// system, as cp leaves it: started for every output, it held the disk queue
// for a quarter of a large file's run and half of a small file's. No
// fdatasync either: waiting for it would cost the disk's whole write time.
void FinishOwnFile(Output &output, const File &like) {
  const int fd = output.file.handle;
#if KESTRIX_LINUX_FILES
  if (output.creation == Creation::Replace)
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  struct stat source {};
  if (like.handle != kNoHandle && fstat(like.handle, &source) == 0) {
#if defined(__APPLE__)
    const struct timespec modified = source.st_mtimespec;
#else
    const struct timespec modified = source.st_mtim;
#endif
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    futimens(fd, times);
  }
}

// A free name, never replacing what took it meanwhile. A file system without
// the no-replace rename takes a hard link, which never replaces either; one
// without hard links (FAT, exFAT) gets a look and then a rename, which
// leaves the moment between the two open.
int TryNameNew(Output &output) {
  const int directory = output.directory;
  const char *name = output.entry.c_str();
#if KESTRIX_LINUX_FILES
  if (output.ownName.empty())
    return LinkUnnamed(output, output.entry) == 0 ? 0 : NewNameFailure(errno, output.name);
#endif
  // The hidden name is looked at before and after: what another program put
  // under it in between is given back, never published.
  if (!HiddenHoldsOwn(output))
    return kErrorFileExists;
  const char *own = output.ownName.c_str();
#if KESTRIX_LINUX_FILES
  if (renameat2(directory, own, directory, name, RENAME_NOREPLACE) == 0) {
    if (!EntryHoldsOwn(output, output.entry)) {
      renameat2(directory, name, directory, own, RENAME_NOREPLACE);
      return kErrorFileExists;
    }
    output.ownName.clear();
    return 0;
  }
  if (!Unsupported(errno))
    return NewNameFailure(errno, output.name);
#endif
  if (linkat(directory, own, directory, name, 0) == 0) {
    if (!EntryHoldsOwn(output, output.entry)) {
      unlinkat(directory, name, 0); // the link just made, to another program's file
      return kErrorFileExists;
    }
    RemoveOwnFile(output);
    return 0;
  }
  if (!NoHardLinks(errno))
    return NewNameFailure(errno, output.name);
  FileId there;
  if (EntryIdentity(output, output.entry, there))
    return kErrorFileExists;
  if (errno != ENOENT)
    return NewNameFailure(errno, output.name);
  // FUSE's FAT answers a name it cannot store with EPERM (it keeps no marks
  // that would refuse a rename otherwise), exFAT's with ENOENT while the own
  // file is still there.
  if (renameat(directory, own, directory, name) != 0) {
    const int error = errno;
    if (error == EPERM || (error == ENOENT && HiddenHoldsOwn(output)))
      return kErrorInvalidName;
    return NewNameFailure(error, output.name);
  }
  output.ownName.clear();
  return 0;
}

// The name's entry, replaced in one step: whatever file it held before is
// never opened, and other names of that file keep it whole. Where the two
// entries can be exchanged, they are, and what came out from under the name
// is looked at: anything but the accepted file goes back at once. A file
// system without the exchange gets a look and then a rename, which leaves
// the moment between the two open.
int TryNameReplacing(Output &output) {
  const int directory = output.directory;
  const char *name = output.entry.c_str();
#if KESTRIX_LINUX_FILES
  if (output.ownName.empty() && LinkUnderHiddenName(output) != 0)
    return ErrorNumberForName(errno, output.name);
#endif
  if (!HiddenHoldsOwn(output))
    return kErrorFileExists;
  const char *own = output.ownName.c_str();
#if KESTRIX_LINUX_FILES
  if (renameat2(directory, own, directory, name, RENAME_EXCHANGE) == 0) {
    if (!DisplacedIsAccepted(output) || !EntryHoldsOwn(output, output.entry)) {
      renameat2(directory, own, directory, name, RENAME_EXCHANGE);
      return kErrorFileExists;
    }
    // The old file's last entry of this directory, now under the hidden name.
    unlinkat(directory, own, 0);
    output.ownName.clear();
    return 0;
  }
  if (!Unsupported(errno))
    return ReplaceFailure(errno, output.name);
#endif
  NameState state;
  if (LookAtEntry(output, state) != 0 || state.kind != EntryKind::RegularFile ||
      !(state.id == output.accepted))
    return kErrorFileExists;
  if (renameat(directory, own, directory, name) != 0)
    return ReplaceFailure(errno, output.name);
  output.ownName.clear();
  return 0;
}

void RemoveOwnFile(Output &output) {
  if (HiddenHoldsOwn(output) && unlinkat(output.directory, output.ownName.c_str(), 0) != 0) {
    const int emptied = ftruncate(output.file.handle, 0);
    (void)emptied; // nothing more can be done for it
  }
  output.ownName.clear();
}

} // namespace sys
