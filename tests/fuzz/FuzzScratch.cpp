/*
 * Gives a fuzz target a scratch directory and the file, descriptor and message helpers it needs
 * around each run. The directories made are kept in one process-wide list, which an exit handler
 * walks to remove them. System calls that fail where a target cannot go on end in Broken, whose
 * abort runs no exit handlers, so the scratch directories then stay on disk with their contents.
 */
#include "FuzzScratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

std::vector<std::string> &ScratchDirectories() {
  static std::vector<std::string> directories;
  return directories;
}

void RemoveScratchDirectories() {
  for (const std::string &path : ScratchDirectories()) {
    // The error_code overload does not report a failed removal by throwing, since an exception
    // leaving an exit handler would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
}

// An unset variable arrives as null and is refused like an empty one. Making entries in a
// directory takes both write and search permission.
bool IsWritableDirectory(const char *path) {
  struct stat st {};
  return path != nullptr && *path != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
         access(path, W_OK | X_OK) == 0;
}

} // namespace

void SilenceConsole() {
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0)
    Broken("cannot send standard output to /dev/null: %s", std::strerror(errno));
  close(null);
}

std::string MakeScratchDirectory(const char *purpose) {
  const char *base = std::getenv("TMPDIR");
  if (!IsWritableDirectory(base))
    base = IsWritableDirectory("/dev/shm") ? "/dev/shm" : "/tmp";
  // mkdtemp replaces the six X's in place, so the name must end with them and be writable.
  std::string name = std::string(base) + "/kestrix-" + purpose + "-XXXXXX";
  if (mkdtemp(name.data()) == nullptr)
    Broken("cannot make a scratch directory %s: %s", name.c_str(), std::strerror(errno));
  // The absolute path still leads to the directory after a change of working directory, even when
  // TMPDIR is relative.
  std::string path = std::filesystem::canonical(name).string();
  // The list is empty only at the first call, so the handler is registered once. Calling
  // ScratchDirectories first also constructs the list before the registration; exit works in
  // reverse order, so the handler runs before the list is destroyed.
  if (ScratchDirectories().empty())
    std::atexit(RemoveScratchDirectories);
  ScratchDirectories().push_back(path);
  return path;
}

void EmptyDirectory(const std::string &path) {
  for (const auto &entry : std::filesystem::directory_iterator(path))
    std::filesystem::remove_all(entry.path());
}

std::vector<std::string> DirectoryEntries(const std::string &path) {
  std::vector<std::string> names;
  DIR *dir = opendir(path.c_str());
  if (dir == nullptr)
    Broken("cannot list %s: %s", path.c_str(), std::strerror(errno));
  while (struct dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteWholeFile(const std::string &path, const Bytes &bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    Broken("cannot create %s: %s", path.c_str(), std::strerror(errno));
  size_t done = 0;
  // write may take fewer bytes than asked, so each turn goes on from done. Empty input skips the
  // loop and leaves an empty file.
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0)
      Broken("cannot write %s: %s", path.c_str(), std::strerror(errno));
    done += static_cast<size_t>(put);
  }
  close(fd);
}

bool ReadWholeFile(const std::string &path, Bytes &bytes) {
  // Cleared before the open, so a false return leaves no bytes of an earlier read.
  bytes.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  uint8_t chunk[65536];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0)
      Broken("cannot read %s: %s", path.c_str(), std::strerror(errno));
    if (got == 0)
      break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  close(fd);
  return true;
}

std::set<int> OpenDescriptors() {
  std::set<int> descriptors;
  DIR *dir = opendir("/proc/self/fd");
  if (dir == nullptr)
    Broken("cannot list /proc/self/fd: %s", std::strerror(errno));
  // The listing itself holds a descriptor, which is left out because closedir ends it.
  const int own = dirfd(dir);
  while (struct dirent *entry = readdir(dir)) {
    char *end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    // Only names that are numbers to their end count, which drops "." and "..".
    if (end != entry->d_name && *end == '\0' && fd != own)
      descriptors.insert(static_cast<int>(fd));
  }
  closedir(dir);
  return descriptors;
}

// Descriptors are told apart by number alone. The set is complete before the first close, so
// closing does not disturb the listing.
void CloseDescriptorsOpenedSince(const std::set<int> &before) {
  for (int fd : OpenDescriptors())
    if (before.count(fd) == 0)
      close(fd);
}

// The old directory is held as a descriptor, not a path, so the way back does not depend on its
// name.
WorkingDirectory::WorkingDirectory(const std::string &path)
    : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (previous_ < 0 || chdir(path.c_str()) != 0)
    Broken("cannot change to %s: %s", path.c_str(), std::strerror(errno));
}

WorkingDirectory::~WorkingDirectory() {
  if (fchdir(previous_) != 0)
    Broken("cannot change back: %s", std::strerror(errno));
  close(previous_);
}

void Broken(const char *format, ...) {
  std::fputs("\n*** broken invariant: ", stderr);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  std::abort();
}

std::string Shown(const std::string &bytes, size_t limit) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    // Without the unsigned cast, a byte such as 0xE9 could be negative and print as more than two
    // digits. The backslash is escaped too, so that "\x41" in the text always stands for a byte.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  // The limit counts input bytes, not characters written: 100 bytes at limit 80 show 80, then
  // "...(100 bytes)".
  if (bytes.size() > limit)
    text += "...(" + std::to_string(bytes.size()) + " bytes)";
  return text;
}

Bytes Repeated(const uint8_t *source, size_t sourceSize, size_t size) {
  Bytes bytes(size, 0);
  // The check keeps the remainder from dividing by zero. A source of 3 bytes and a size of 7 take
  // indices 0 1 2 0 1 2 0; a longer source is cut.
  if (sourceSize > 0)
    for (size_t i = 0; i < size; ++i)
      bytes[i] = source[i % sourceSize];
  return bytes;
}
