# What `cmake --install` puts under the prefix: on Linux the programs, their
# man pages, the bash completion and the documents; on Windows one folder
# with the two programs and the documents as text files with CR LF line ends.
# Every mode is set here, not taken from the source tree or the umask: files
# 0644, programs 0755, and every directory the install creates 0755
# (cmake/InstallModes.cmake), so that a checkout under any umask gives the
# same tree and the same packages.
include(GNUInstallDirs)

set(KESTRIX_FILE_MODE OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(KESTRIX_PROGRAM_MODE OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${KESTRIX_PROGRAM_MODE})

if(WIN32)
  set(KESTRIX_BINDIR .)
  set(KESTRIX_DOCDIR .)
else()
  set(KESTRIX_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(KESTRIX_DOCDIR ${CMAKE_INSTALL_DOCDIR})
endif()

# The directories that the install rules below put files in.
set(_directories ${KESTRIX_BINDIR} ${KESTRIX_DOCDIR})
if(NOT WIN32)
  list(APPEND _directories ${KESTRIX_DOCDIR}/docs ${CMAKE_INSTALL_MANDIR}/man1
       ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
install(CODE "set(KESTRIX_INSTALL_DIRECTORIES \"${_directories}\")
set(KESTRIX_MODES_STEP record)")
install(SCRIPT cmake/InstallModes.cmake)

install(TARGETS kestrix dekestrix RUNTIME DESTINATION ${KESTRIX_BINDIR} PERMISSIONS ${KESTRIX_PROGRAM_MODE})

# The man pages and the completion are for Linux; a Windows build installs
# the programs and the documents.
if(NOT WIN32)
  # The sections that both pages share are kept once, in man/*.mdoc.
  file(READ man/exit-status.mdoc KESTRIX_MAN_EXIT_STATUS)
  file(READ man/security.mdoc KESTRIX_MAN_SECURITY)
  file(READ man/caveats.mdoc KESTRIX_MAN_CAVEATS)
  file(READ man/bugs.mdoc KESTRIX_MAN_BUGS)
  file(READ man/diagnostics.mdoc KESTRIX_MAN_DIAGNOSTICS)
  string(REGEX REPLACE "\n$" "" KESTRIX_MAN_EXIT_STATUS "${KESTRIX_MAN_EXIT_STATUS}")
  string(REGEX REPLACE "\n$" "" KESTRIX_MAN_SECURITY "${KESTRIX_MAN_SECURITY}")
  string(REGEX REPLACE "\n$" "" KESTRIX_MAN_CAVEATS "${KESTRIX_MAN_CAVEATS}")
  string(REGEX REPLACE "\n$" "" KESTRIX_MAN_BUGS "${KESTRIX_MAN_BUGS}")
  string(REGEX REPLACE "\n$" "" KESTRIX_MAN_DIAGNOSTICS "${KESTRIX_MAN_DIAGNOSTICS}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               man/exit-status.mdoc man/security.mdoc man/caveats.mdoc man/bugs.mdoc
               man/diagnostics.mdoc)
  foreach(page kestrix.1 dekestrix.1)
    configure_file(man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            PERMISSIONS ${KESTRIX_FILE_MODE})
  endforeach()

  install(FILES completion/kestrix completion/dekestrix
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          PERMISSIONS ${KESTRIX_FILE_MODE})
endif()
if(WIN32)
  # README.txt, the guide for a Windows user, USAGE.txt, its short page, and
  # LICENSE.txt, made again whenever their sources change. README.md and the
  # user guide are written for Linux (apt, man, a Linux shell's quoting), so
  # the zip has a text of its own.
  # USAGE.txt lists every message, from the guide's own list, and README.txt
  # tells what differs from Linux in the guide's words.
  include(cmake/GuideText.cmake)
  kestrix_guide_section("## Messages" KESTRIX_MESSAGES)
  kestrix_guide_section("### What differs from Linux" KESTRIX_WINDOWS_DIFFERENCES)
  # configure_file's CRLF turns only the template's own line ends.
  string(REPLACE "\n" "\r\n" KESTRIX_MESSAGES "${KESTRIX_MESSAGES}")
  string(REPLACE "\n" "\r\n" KESTRIX_WINDOWS_DIFFERENCES "${KESTRIX_WINDOWS_DIFFERENCES}")
  configure_file(packaging/windows/README.txt.in ${PROJECT_BINARY_DIR}/windows/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(packaging/windows/USAGE.txt.in ${PROJECT_BINARY_DIR}/windows/USAGE.txt @ONLY NEWLINE_STYLE CRLF)
  set(_texts ${PROJECT_BINARY_DIR}/windows/LICENSE.txt)
  add_custom_command(OUTPUT ${_texts}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${_texts}
            -P ${PROJECT_SOURCE_DIR}/cmake/CrLf.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/CrLf.cmake
    COMMENT "Making LICENSE.txt with CR LF line ends")
  add_custom_target(kestrix_windows_texts ALL DEPENDS ${_texts})
  install(FILES ${PROJECT_BINARY_DIR}/windows/README.txt ${PROJECT_BINARY_DIR}/windows/LICENSE.txt
                ${PROJECT_BINARY_DIR}/windows/USAGE.txt
          DESTINATION ${KESTRIX_DOCDIR} PERMISSIONS ${KESTRIX_FILE_MODE})
else()
  install(FILES README.md LICENSE DESTINATION ${KESTRIX_DOCDIR} PERMISSIONS ${KESTRIX_FILE_MODE})
  # Under docs/, as in the source tree, so that the README's link to it holds.
  install(FILES docs/guide.md DESTINATION ${KESTRIX_DOCDIR}/docs PERMISSIONS ${KESTRIX_FILE_MODE})
endif()

# The .deb alone follows Debian's layout on top of this tree: compressed man
# pages, the changelog and the copyright file (cmake/DebianLayout.cmake).
if(NOT WIN32)
  install(CODE "set(KESTRIX_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
set(KESTRIX_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
set(KESTRIX_PACKAGING_DIR \"${PROJECT_SOURCE_DIR}/packaging\")")
  install(SCRIPT cmake/DebianLayout.cmake)
endif()

install(CODE "set(KESTRIX_MODES_STEP apply)")
install(SCRIPT cmake/InstallModes.cmake)
