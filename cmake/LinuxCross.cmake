# What the Linux cross builds share, included by each processor's toolchain
# file once it has set KESTRIX_CROSS_TRIPLET (Debian's name of the target:
# g++-TRIPLET makes the programs, /usr/TRIPLET holds its libraries) and
# KESTRIX_QEMU (the qemu-user program that runs the target's code here).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KESTRIX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRIX_CROSS_TRIPLET}-g++)

# Appended, not set: a caller's own roots stay.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KESTRIX_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest, gtest_discover_tests and the end-to-end harness run the target's
# programs through qemu-user. A dynamic program needs qemu's -L to find the
# target's loader and libraries in /usr/TRIPLET, and under -L qemu turns a
# current directory deeper than PATH_MAX into "No such file or directory":
# the test builds (KESTRIX_STATIC, set by their presets) link statically and
# run without it. The release builds link as a package's programs do.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRIX_STATIC)
find_program(KESTRIX_QEMU_PROGRAM ${KESTRIX_QEMU} REQUIRED)
if(KESTRIX_STATIC)
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRIX_QEMU_PROGRAM})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRIX_QEMU_PROGRAM} -L /usr/${KESTRIX_CROSS_TRIPLET})
endif()

# The package's architecture is the target's, and dpkg-shlibdeps looks for
# the target's libraries where the cross compiler's own are.
set(KESTRIX_DEB_ARCHITECTURE ${KESTRIX_DEB_ARCH})
