// A file system of a test's own, as USB sticks carry them: an image file made
// at test time, formatted, and mounted on a scratch directory through FUSE or
// through the kernel's own driver; unmounted and removed again at the end.
#pragma once

#include <string>

namespace e2e {

enum class Format { Fat, Exfat, Ntfs, Ext4 };
enum class Driver { Fuse, Kernel };

std::string FormatName(Format format);
std::string DriverName(Driver driver);

class LoopFileSystem {
public:
  // Makes and mounts the file system; Unavailable() tells why it could not.
  LoopFileSystem(Format format, Driver driver);
  ~LoopFileSystem();
  LoopFileSystem(const LoopFileSystem &) = delete;
  LoopFileSystem &operator=(const LoopFileSystem &) = delete;

  // Empty once mounted; else why this system cannot mount it (no root, no
  // /dev/fuse, no loop device, the tool or the kernel's driver missing), for
  // GTEST_SKIP().
  const std::string &Unavailable() const { return unavailable_; }
  // Where it is mounted.
  const std::string &Path() const { return mountPoint_; }

private:
  std::string Mount(Format format, Driver driver);
  std::string AttachLoop();

  std::string scratch_; // holds the image and the mount point
  std::string image_;
  std::string mountPoint_;
  std::string loopDevice_;
  bool mounted_ = false;
  std::string unavailable_;
};

} // namespace e2e
