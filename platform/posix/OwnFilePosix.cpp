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
#include "platform/posix/ErrorNumbersPosix.h"
#include "platform/posix/FileIdPosix.h"

namespace sys {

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

std::string HiddenName(const std::string &name) {
  return JoinedTo(DirectoryOf(name), OwnOutputEntry(OwnNameBits()));
}

bool EntryIdentity(const std::string &name, FileId &id, mode_t &mode) {
  return StatIdentity(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW, id, mode);
}

// The same, with a regular file's generation, never through a link.
bool FileIdentity(const std::string &name, FileId &id, mode_t &mode) {
  if (!EntryIdentity(name, id, mode))
    return false;
  if (S_ISREG(mode))
    AddGenerationByName(name.c_str(), O_NOFOLLOW, id);
  return true;
}

// Whether the hidden name still names the run's own file: another program may
// have put a file of its own there, which is never published or removed.
bool HiddenHoldsOwn(const Output &output) {
  FileId named, own;
  mode_t mode = 0;
  return !output.ownName.empty() && EntryIdentity(output.ownName, named, mode) &&
         IdentityOfDescriptor(output.file.handle, own) && named == own;
}

// Whether the output's name now names the run's own file.
bool NameHoldsOwn(const Output &output) {
  FileId named, own;
  mode_t mode = 0;
  return EntryIdentity(output.name, named, mode) && IdentityOfDescriptor(output.file.handle, own) &&
         named == own;
}

// The own file under a hidden name of its own, made with O_EXCL: never an
// entry that was there before, never through a link.
int CreateHidden(Output &output, mode_t mode) {
  for (int tries = 0; tries < kOwnNameTries; ++tries) {
    output.ownName = HiddenName(output.name);
    int fd = open(output.ownName.c_str(), kOutputFlags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      output.file = File{fd, 1, false};
      return 0;
    }
    if (errno != EEXIST)
      break;
  }
  int number = ErrorNumberForName(errno, output.ownName);
  output.ownName.clear();
  return number;
}

#if KESTRIX_LINUX_FILES
// Gives a file without a name the name, which must be free.
int LinkUnnamed(int fd, const std::string &name) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
}

// A file without a name takes a hidden one, to be renamed by.
int LinkUnderHiddenName(Output &output) {
  for (int tries = 0; tries < kOwnNameTries; ++tries) {
    std::string hidden = HiddenName(output.name);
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

// A free name's failure: taken (a directory put there counts), or the error.
int NewNameFailure(int error, const std::string &name) {
  return error == EEXIST || error == EISDIR || error == ENOTEMPTY ? kErrorFileExists
                                                                  : ErrorNumberForName(error, name);
}

// A replaced name's failure: gone or no longer a file; refused by the system
// (a sticky directory, the entry in use); or the error.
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
    return ErrorNumberForName(error, name);
  }
}

#if KESTRIX_LINUX_FILES
// The access ACL of the file under the name: true with it (empty when the
// file has none), false when one may stand but cannot be read.
bool AccessAclOf(const std::string &name, std::vector<char> &acl) {
  acl.clear();
  ssize_t size = lgetxattr(name.c_str(), "system.posix_acl_access", nullptr, 0);
  if (size < 0)
    return errno == ENODATA || errno == ENOTSUP;
  acl.resize(static_cast<size_t>(size));
  size = lgetxattr(name.c_str(), "system.posix_acl_access", acl.data(), acl.size());
  if (size < 0)
    return false;
  acl.resize(static_cast<size_t>(size));
  return true;
}

// The "user." attributes of the file under the name, copied where they can be
// read; they grant no access, so one that cannot be copied is left out.
void CopyUserAttributes(const std::string &name, int fd) {
  ssize_t size = llistxattr(name.c_str(), nullptr, 0);
  if (size <= 0)
    return;
  std::vector<char> names(static_cast<size_t>(size));
  size = llistxattr(name.c_str(), names.data(), names.size());
  std::vector<char> value;
  for (ssize_t at = 0; at < size;) {
    const std::string attribute(names.data() + at);
    at += static_cast<ssize_t>(attribute.size()) + 1;
    if (attribute.rfind("user.", 0) != 0)
      continue;
    ssize_t length = lgetxattr(name.c_str(), attribute.c_str(), nullptr, 0);
    if (length < 0)
      continue;
    value.resize(static_cast<size_t>(length));
    length = lgetxattr(name.c_str(), attribute.c_str(), value.data(), value.size());
    if (length >= 0)
      fsetxattr(fd, attribute.c_str(), value.data(), static_cast<size_t>(length), 0);
  }
}
#endif

} // namespace

int LookAtName(const std::string &name, NameState &state) {
  state = NameState{};
  if (name.find('\0') != std::string::npos)
    return kErrorInvalidName;
  mode_t mode = 0;
  if (!FileIdentity(name, state.id, mode)) {
    state.id = FileId{};
    // Free; a missing directory is the own file's failure to tell.
    return errno == ENOENT ? 0 : ErrorNumberForName(errno, name);
  }
  if (!S_ISREG(mode)) {
    state.kind = EntryKind::Other;
    return 0;
  }
  state.kind = EntryKind::RegularFile;
  // A file this user may not write is not replaced, as it could not be
  // emptied either.
  if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
    state.replaceRefusal = ErrorNumberForName(errno, name);
    return 0;
  }
  // In a sticky directory only the file's owner, the directory's owner and a
  // privileged user may replace its entry.
  struct stat directory {
  }, file{};
  const uid_t user = geteuid();
  if (user != 0 && stat(DirectoryOf(name).c_str(), &directory) == 0 &&
      (directory.st_mode & S_ISVTX) != 0 && lstat(name.c_str(), &file) == 0 &&
      file.st_uid != user && directory.st_uid != user)
    state.replaceRefusal = kErrorCannotReplace;
  return 0;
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
  int fd = open(DirectoryOf(output.name).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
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
  const int fd = output.file.handle;
  struct stat old {
  }, own{}, source{};
  if (lstat(output.name.c_str(), &old) != 0 || fstat(fd, &own) != 0)
    return ErrorNumberForName(errno, output.name);
  mode_t mode = old.st_mode & 0777;
  if (like.handle != kNoHandle && fstat(like.handle, &source) == 0)
    mode &= source.st_mode;
  // The owner and group where this user may give them (root: both; a user:
  // a group of theirs); a class whose holder cannot be kept gets no access.
  if ((own.st_uid != old.st_uid || own.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (own.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
      mode &= ~static_cast<mode_t>(070);
    if (own.st_uid != old.st_uid)
      mode &= ~static_cast<mode_t>(0700);
  }
#if KESTRIX_LINUX_FILES
  // The old file's access ACL, or none: a default ACL of the directory that
  // the own file took must not add readers the old file did not have.
  std::vector<char> acl;
  bool aclKept = AccessAclOf(output.name, acl);
  if (aclKept && !acl.empty())
    aclKept = fsetxattr(fd, "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  else if (aclKept && fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA &&
           errno != ENOTSUP)
    aclKept = false;
  if (!aclKept)
    mode &= ~static_cast<mode_t>(077);
  CopyUserAttributes(output.name, fd);
#endif
  // The bits last: on a file with an ACL they narrow its mask and the owner's
  // and others' entries, and the umask never narrows a replaced file's bits.
  if (fchmod(fd, mode) != 0)
    return ErrorNumberFor(errno);
  return 0;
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
// the no-replace rename takes a hard link, which never replaces either.
int TryNameNew(Output &output) {
#if KESTRIX_LINUX_FILES
  if (output.ownName.empty())
    return LinkUnnamed(output.file.handle, output.name) == 0 ? 0
                                                             : NewNameFailure(errno, output.name);
#endif
  // The hidden name is looked at before and after: what another program put
  // under it in between is given back, never published.
  if (!HiddenHoldsOwn(output))
    return kErrorFileExists;
  const char *own = output.ownName.c_str();
  const char *name = output.name.c_str();
#if KESTRIX_LINUX_FILES
  if (renameat2(AT_FDCWD, own, AT_FDCWD, name, RENAME_NOREPLACE) == 0) {
    if (!NameHoldsOwn(output)) {
      renameat2(AT_FDCWD, name, AT_FDCWD, own, RENAME_NOREPLACE);
      return kErrorFileExists;
    }
    output.ownName.clear();
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS)
    return NewNameFailure(errno, output.name);
#endif
  if (link(own, name) != 0)
    return NewNameFailure(errno, output.name);
  if (!NameHoldsOwn(output)) {
    unlink(name); // the link just made, to another program's file
    return kErrorFileExists;
  }
  RemoveOwnFile(output);
  return 0;
}

// The name's entry, replaced in one step: whatever file it held before is
// never opened, and other names of that file keep it whole. Where the two
// entries can be exchanged, they are, and what came out from under the name
// is looked at: anything but the accepted file goes back at once. A file
// system without the exchange gets a look and then a rename, which leaves
// the moment between the two open.
int TryNameReplacing(Output &output) {
#if KESTRIX_LINUX_FILES
  if (output.ownName.empty() && LinkUnderHiddenName(output) != 0)
    return ErrorNumberForName(errno, output.name);
#endif
  if (!HiddenHoldsOwn(output))
    return kErrorFileExists;
  const char *own = output.ownName.c_str();
  const char *name = output.name.c_str();
#if KESTRIX_LINUX_FILES
  if (renameat2(AT_FDCWD, own, AT_FDCWD, name, RENAME_EXCHANGE) == 0) {
    FileId displaced;
    mode_t mode = 0;
    const bool accepted = FileIdentity(output.ownName, displaced, mode) && S_ISREG(mode) &&
                          displaced == output.accepted && NameHoldsOwn(output);
    if (!accepted) {
      renameat2(AT_FDCWD, own, AT_FDCWD, name, RENAME_EXCHANGE);
      return kErrorFileExists;
    }
    // The old file's last entry of this directory, now under the hidden name.
    unlink(own);
    output.ownName.clear();
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS)
    return ReplaceFailure(errno, output.name);
#endif
  NameState state;
  if (LookAtName(output.name, state) != 0 || state.kind != EntryKind::RegularFile ||
      !(state.id == output.accepted))
    return kErrorFileExists;
  if (rename(own, name) != 0)
    return ReplaceFailure(errno, output.name);
  output.ownName.clear();
  return 0;
}

void RemoveOwnFile(Output &output) {
  if (HiddenHoldsOwn(output))
    unlink(output.ownName.c_str());
  output.ownName.clear();
}

bool IdentityOfFile(const File &file, FileId &id) {
  return IdentityOfDescriptor(file.handle, id);
}

} // namespace sys
