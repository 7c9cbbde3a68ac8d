/*
 * Builds a small formatted image in a scratch directory, mounts it through a FUSE driver or the
 * kernel, and undoes it all on destruction. The constructor runs the whole sequence: check
 * privileges and tools, make the scratch directory and image, format, attach a loop device where
 * the driver takes one, mount, and verify. Every step reports failure as a text, and an empty
 * string means success. The members record how far the sequence got, so the destructor can clean
 * up after a mount that stopped halfway.
 */
#include "LoopFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace e2e {
namespace {

// 64 MiB: room for a few files of a test, and enough clusters for FAT32.
constexpr off_t kImageSize = 64 << 20;

// The tool's path, where a Debian system installs it, or empty.
std::string Tool(const std::string &name) {
  // The first executable match wins, so a tool present in both /usr/sbin and /bin is taken from
  // /usr/sbin. PATH is not consulted.
  for (const char *directory : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
    const std::string path = std::string(directory) + "/" + name;
    if (access(path.c_str(), X_OK) == 0)
      return path;
  }
  return "";
}

// Runs the command to its end, its output into the log (a FUSE daemon that
// it leaves behind keeps the log open, so no pipe is read to its end): 0,
// or why it failed with what it wrote.
std::string RunCommand(const std::vector<std::string> &command, const std::string &log) {
  std::vector<char *> argv;
  // execv wants writable char pointers, so argv points into this copy; words must not change or go
  // out of scope before the fork.
  std::vector<std::string> words = command;
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0)
    return "fork: " + std::string(std::strerror(errno));
  if (pid == 0) {
    // O_TRUNC starts the log afresh for each command, so a failure text quotes this command alone
    // even where several share a log.
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    // Nothing can be reported in words here, so the exit status tells the parent: 126 for a log or
    // /dev/null that did not open, 127 below for a program that could not be executed.
    if (out < 0 || in < 0)
      _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    // The daemon must hold none of the test's own descriptors (a pty of a run).
    closefrom(STDERR_FILENO + 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // A signal handled by the test process may interrupt the wait; only EINTR is retried.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return "waitpid: " + std::string(std::strerror(errno));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return "";
  std::ifstream file(log);
  std::string output{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::string what = command[0];
  for (size_t i = 1; i < command.size(); ++i)
    what += " " + command[i];
  return what + " failed (" +
         (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                            : "signal " + std::to_string(WTERMSIG(status))) +
         "): " + output;
}

bool KernelHas(const std::string &type) {
  std::ifstream filesystems("/proc/filesystems");
  for (std::string line; std::getline(filesystems, line);) {
    // A line is an optional "nodev", a tab and the type: "nodev\tfuse" gives "fuse" and "\text4"
    // gives "ext4". The whole word is compared, so "ext4" does not match "ext".
    const size_t tab = line.rfind('\t');
    if ((tab == std::string::npos ? line : line.substr(tab + 1)) == type)
      return true;
  }
  return false;
}

// A driver that is built in or loaded, or a module the kernel loads itself
// when the mount asks for its type.
bool KernelCanMount(const std::string &type) {
  if (KernelHas(type))
    return true;
  utsname system{};
  if (uname(&system) != 0)
    return false;
  // With the error code, a missing or unreadable module directory ends the loop and answers false
  // instead of throwing. The name is matched as a prefix, so for "vfat" both "vfat.ko" and a
  // compressed "vfat.ko.xz" count.
  std::error_code error;
  const std::filesystem::path modules = std::filesystem::path("/lib/modules") / system.release;
  for (auto it = std::filesystem::recursive_directory_iterator(modules, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->path().filename().string().rfind(type + ".ko", 0) == 0)
      return true;
  return false;
}

// The device number changes where a file system is mounted, which is how callers tell a mount
// point from a plain directory. A failed stat gives 0.
dev_t DeviceOf(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

struct Tools {
  const char *format; // mkfs of the image
  const char *formatPackage;
  const char *fuse; // the FUSE driver; nullptr: none is used
  const char *fusePackage;
  const char *kernelType; // mount -t
};

// The package names serve only the messages that tell why a format is unavailable. Ext4 has null
// FUSE entries, which Mount must test before using them as strings.
Tools ToolsOf(Format format) {
  switch (format) {
  case Format::Fat:
    return {"mkfs.vfat", "dosfstools", "fusefat", "fusefat", "vfat"};
  case Format::Exfat:
    return {"mkfs.exfat", "exfatprogs", "mount.exfat-fuse", "exfat-fuse", "exfat"};
  case Format::Ntfs:
    return {"mkntfs", "ntfs-3g", "ntfs-3g", "ntfs-3g", "ntfs3"};
  case Format::Ext4:
    return {"mkfs.ext4", "e2fsprogs", nullptr, nullptr, "ext4"};
  }
  return {};
}

} // namespace

std::string FormatName(Format format) {
  switch (format) {
  case Format::Fat:
    return "Fat";
  case Format::Exfat:
    return "Exfat";
  case Format::Ntfs:
    return "Ntfs";
  case Format::Ext4:
    return "Ext4";
  }
  return "?";
}

std::string DriverName(Driver driver) {
  return driver == Driver::Fuse ? "Fuse" : "Kernel";
}

LoopFileSystem::LoopFileSystem(Format format, Driver driver) {
  // A failure is kept as text rather than thrown, so the object is fully constructed and its
  // destructor runs even after a partial mount.
  unavailable_ = Mount(format, driver);
}

std::string LoopFileSystem::AttachLoop() {
  const std::string losetup = Tool("losetup");
  if (losetup.empty())
    return "losetup is not installed (package mount)";
  if (access("/dev/loop-control", R_OK | W_OK) != 0)
    return "this system has no loop devices (/dev/loop-control)";
  const std::string log = scratch_ + "/losetup.log";
  // With --show, losetup prints the device it chose, and RunCommand puts that into the log. The
  // first line is read back from there and must begin with "/dev/", as "/dev/loop0" does.
  if (std::string failed = RunCommand({losetup, "--find", "--show", image_}, log); !failed.empty())
    return "no loop device: " + failed;
  std::ifstream file(log);
  std::getline(file, loopDevice_);
  return loopDevice_.rfind("/dev/", 0) == 0 ? "" : "losetup named no device: " + loopDevice_;
}

std::string LoopFileSystem::Mount(Format format, Driver driver) {
  // The checks down to the scratch directory create nothing, so a return from them leaves the
  // destructor with nothing to undo.
  if (geteuid() != 0)
    return "the tests do not run as root, so they cannot mount file systems";
  const Tools tools = ToolsOf(format);
  const std::string mkfs = Tool(tools.format);
  if (mkfs.empty())
    return std::string(tools.format) + " is not installed (package " + tools.formatPackage + ")";
  std::string mounter;
  if (driver == Driver::Fuse) {
    if (tools.fuse == nullptr)
      return FormatName(format) + " has no FUSE driver here";
    if (access("/dev/fuse", R_OK | W_OK) != 0 || !KernelHas("fuse"))
      return "this system has no FUSE (/dev/fuse)";
    mounter = Tool(tools.fuse);
    if (mounter.empty())
      return std::string(tools.fuse) + " is not installed (package " + tools.fusePackage + ")";
  } else {
    if (!KernelCanMount(tools.kernelType))
      return std::string("this kernel has no ") + tools.kernelType +
             " driver (neither in /proc/filesystems nor among its modules)";
    mounter = Tool("mount");
    if (mounter.empty())
      return "mount is not installed (package mount)";
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-fs-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path. scratch_ is set only
  // after success, because the destructor removes whatever it names.
  if (mkdtemp(pattern.data()) == nullptr)
    return "mkdtemp: " + std::string(std::strerror(errno));
  scratch_ = pattern;
  image_ = scratch_ + "/image";
  mountPoint_ = scratch_ + "/mount";
  const std::string log = scratch_ + "/command.log";
  if (mkdir(mountPoint_.c_str(), 0755) != 0)
    return "mkdir: " + std::string(std::strerror(errno));
  {
    int fd = open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // ftruncate sets the size without writing data, so the image starts sparse and reads as zeros.
    if (fd < 0 || ftruncate(fd, kImageSize) != 0)
      return "cannot make the image: " + std::string(std::strerror(errno));
    close(fd);
  }
  std::vector<std::string> makeFs;
  switch (format) {
  case Format::Fat:
    makeFs = {mkfs, "-F", "32", image_}; // as a stick of today is formatted
    break;
  case Format::Exfat:
    makeFs = {mkfs, image_};
    break;
  case Format::Ntfs:
    // -F makes mkntfs accept a regular file instead of a block device, and -Q skips zeroing and
    // checking the volume. The -F for ext4 below has the same purpose, while for FAT it selects
    // the FAT size.
    makeFs = {mkfs, "-F", "-Q", image_};
    break;
  case Format::Ext4:
    makeFs = {mkfs, "-q", "-F", image_};
    break;
  }
  if (std::string failed = RunCommand(makeFs, log); !failed.empty())
    return failed;

  std::vector<std::string> mount;
  if (driver == Driver::Fuse) {
    switch (format) {
    case Format::Fat:
      mount = {mounter, "-o", "rw+", image_, mountPoint_};
      break;
    case Format::Exfat:
      // Of the FUSE drivers here, this one is given a loop device; the other two take the image
      // file directly.
      if (std::string why = AttachLoop(); !why.empty())
        return why;
      mount = {mounter, loopDevice_, mountPoint_};
      break;
    case Format::Ntfs:
      // As desktop Linux mounts an NTFS stick: names Windows cannot open are refused.
      mount = {mounter, "-o", "windows_names", image_, mountPoint_};
      break;
    // Not reached: ToolsOf names no FUSE driver for Ext4, so Mount has already returned.
    case Format::Ext4:
      break;
    }
  } else {
    if (std::string why = AttachLoop(); !why.empty())
      return why;
    mount = {mounter, "-t", tools.kernelType};
    if (format == Format::Ntfs)
      mount.insert(mount.end(), {"-o", "windows_names"});
    mount.insert(mount.end(), {loopDevice_, mountPoint_});
  }
  if (std::string failed = RunCommand(mount, log); !failed.empty())
    return failed;
  // A zero exit status alone is not taken as proof. The mount point must now be on another device
  // than the directory that contains it.
  mounted_ = DeviceOf(mountPoint_) != DeviceOf(scratch_);
  if (!mounted_)
    return "the mount command ended, but nothing is mounted on " + mountPoint_;
  return "";
}

LoopFileSystem::~LoopFileSystem() {
  const std::string log = scratch_ + "/command.log";
  if (mounted_) {
    const std::string umount = Tool("umount");
    // A busy mount makes the plain umount fail; -l then takes it out of the directory tree at once
    // and finishes when its last user is gone. mounted_ is measured again afterwards, since it
    // decides whether the scratch directory may be removed.
    if (!RunCommand({umount, mountPoint_}, log).empty())
      (void)RunCommand({umount, "-l", mountPoint_}, log);
    mounted_ = DeviceOf(mountPoint_) != DeviceOf(scratch_);
  }
  // This comes after the unmount, which frees the device, and before the removal, since the image
  // behind the device and the log both lie in the scratch directory.
  if (!loopDevice_.empty()) {
    // A FUSE daemon still holding the device has it detached once it lets go.
    (void)RunCommand({Tool("losetup"), "-d", loopDevice_}, log);
  }
  // Never emptied while mounted, which would reach into the file system.
  if (!scratch_.empty() && !mounted_) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
}

} // namespace e2e
