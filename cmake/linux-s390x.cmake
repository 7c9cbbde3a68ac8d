# Cross-building the Linux programs for IBM Z (s390x), a big-endian machine,
# with Debian's g++-s390x-linux-gnu, and running what the build makes under
# qemu-user (qemu-s390x).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KESTRIX_CROSS_TRIPLET s390x-linux-gnu)
set(KESTRIX_QEMU qemu-s390x)
set(KESTRIX_DEB_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCross.cmake)
