# Cross-building the Linux programs for 64-bit ARM (ARMv8-A: ARM servers and
# laptops, the 64-bit Raspberry Pi OS) with Debian's g++-aarch64-linux-gnu,
# and running what the build makes under qemu-user (qemu-aarch64).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KESTRIX_CROSS_TRIPLET aarch64-linux-gnu)
set(KESTRIX_QEMU qemu-aarch64)
set(KESTRIX_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCross.cmake)
