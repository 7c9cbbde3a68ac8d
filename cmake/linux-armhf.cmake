# Cross-building the Linux programs for 32-bit ARM with hardware floating
# point (armhf, as the 32-bit Raspberry Pi OS) with Debian's
# g++-arm-linux-gnueabihf, and running what the build makes under qemu-user
# (qemu-arm).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KESTRIX_CROSS_TRIPLET arm-linux-gnueabihf)
set(KESTRIX_QEMU qemu-arm)
set(KESTRIX_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCross.cmake)
