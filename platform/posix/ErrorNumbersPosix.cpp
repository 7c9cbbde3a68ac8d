#include "platform/posix/ErrorNumbersPosix.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/ErrorNumbers.h"

namespace sys {

int ErrorNumberFor(int errnoValue, MissingPart missing) {
  switch (errnoValue) {
  case ENOENT:
    return missing == MissingPart::Directory ? kErrorPathNotFound : kErrorFileNotFound;
  case ENOTDIR:
  case ELOOP: // O_NOFOLLOW's answer to a link on Linux and macOS
#if defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
  // O_NOFOLLOW's answer to a link here; Linux gives EMLINK only for a file
  // with too many links, which is no missing path.
  case EMLINK:
#endif
    return kErrorPathNotFound;
  case EMFILE:
  case ENFILE:
    return kErrorTooManyFiles;
  case EACCES:
  case EPERM:
  case EISDIR:
  case EROFS:
  case ETXTBSY:
  case EEXIST:
    return kErrorAccessDenied;
  case EBADF:
    return kErrorInvalidHandle;
  case ENAMETOOLONG:
  case EINVAL:
  case EILSEQ: // a name the file system cannot store
    return kErrorInvalidName;
  case ENOSPC:
  case EFBIG:
  case EDQUOT:
    return kErrorDiskWrite;
  case EIO:
    return kErrorHardware;
  default:
    return kErrorOther;
  }
}

int ErrorNumberForName(int errnoValue, const std::string &name) {
  MissingPart missing = MissingPart::Entry;
  if (errnoValue == ENOENT) {
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos && slash != 0) {
      struct stat st {};
      std::string directory = name.substr(0, slash);
      if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        missing = MissingPart::Directory;
    }
  }
  return ErrorNumberFor(errnoValue, missing);
}

} // namespace sys
