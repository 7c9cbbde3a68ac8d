# `cpack` in the build directory, or `cpack --preset release`, makes
# kestrix_<version>_<arch>.deb and kestrix-<version>-Linux-<arch>.tar.gz; in a
# Windows build (`cpack --preset windows-release`), kestrix-<version>-win64.zip,
# one folder of that name.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_PACKAGE_NAME kestrix)
set(CPACK_PACKAGE_VENDOR "Kestrix developers")
set(CPACK_PACKAGE_CONTACT "Kestrix developers <dev@kestrix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encipher and decipher files with a key file")
set(CPACK_PACKAGE_DESCRIPTION "\
Kestrix is a pair of small console programs: kestrix enciphers every file
that matches a file name or a wildcard pattern into a .cpt file, and
dekestrix turns .cpt files back into plain files. Both are keyed by a key
file, in normal use a copy of the kestrix program file itself.
.
This is not cryptographic protection: it hides contents from a casual look
and does not stand up to anyone who sets out to break it.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_VERSION ${KESTRIX_VERSION})
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME "kestrix-${KESTRIX_VERSION}-win64")
else()
  set(CPACK_PACKAGE_FILE_NAME "kestrix-${KESTRIX_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(CPACK_STRIP_FILES OFF) # the Release programs are stripped as they are linked

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${KESTRIX_PACKAGE_VERSION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build's package is for the target (cmake/LinuxCross.cmake); its
# dependencies are worked out when cpack runs (cmake/PackageConfig.cmake.in).
if(KESTRIX_DEB_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KESTRIX_DEB_ARCHITECTURE})
  string(REGEX MATCH "^[0-9]+" KESTRIX_CXX_MAJOR ${CMAKE_CXX_COMPILER_VERSION})
endif()
# The completion files are loaded by bash-completion's loader; without it,
# Tab completes plain file names.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
# Without these, CPack's .deb generator stops (file) or leaves the Depends
# line out without a word (dpkg-shlibdeps).
if(NOT WIN32)
  find_program(KESTRIX_FILE_PROGRAM file)
  find_program(KESTRIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT KESTRIX_FILE_PROGRAM OR NOT KESTRIX_DPKG_SHLIBDEPS)
    message(WARNING "The .deb needs the programs file and dpkg-shlibdeps (packages file and dpkg-dev)")
  endif()
endif()

configure_file(cmake/PackageConfig.cmake.in ${PROJECT_BINARY_DIR}/PackageConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/PackageConfig.cmake)

include(CPack)
