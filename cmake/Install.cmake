# What `cmake --install` puts under the prefix: the programs, their man pages,
# the bash completion and the documents.
# Every mode is set here, not taken from the source tree or the umask: files
# 0644, programs 0755, and every directory the install creates 0755
# (cmake/InstallModes.cmake), so that a checkout under any umask gives the
# same tree and the same packages.
include(GNUInstallDirs)

set(KESTRIX_FILE_MODE OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(KESTRIX_PROGRAM_MODE OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${KESTRIX_PROGRAM_MODE})

# The directories that the install rules below put files in.
set(_directories ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DOCDIR})
if(NOT WIN32)
  list(APPEND _directories ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
install(CODE "set(KESTRIX_INSTALL_DIRECTORIES \"${_directories}\")
set(KESTRIX_MODES_STEP record)")
install(SCRIPT cmake/InstallModes.cmake)

install(TARGETS kestrix dekestrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} PERMISSIONS ${KESTRIX_PROGRAM_MODE})

# The man pages and the completion are for Linux; a Windows build installs
# the programs and the documents.
if(NOT WIN32)
  # The sections that both pages share are kept once, in man/*.mdoc.
  file(READ man/exit-status.mdoc KESTRIX_MAN_EXIT_STATUS)
  file(READ man/security.mdoc KESTRIX_MAN_SECURITY)
  string(REGEX REPLACE "\n$" "" KESTRIX_MAN_EXIT_STATUS "${KESTRIX_MAN_EXIT_STATUS}")
  string(REGEX REPLACE "\n$" "" KESTRIX_MAN_SECURITY "${KESTRIX_MAN_SECURITY}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS man/exit-status.mdoc man/security.mdoc)
  foreach(page kestrix.1 dekestrix.1)
    configure_file(man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            PERMISSIONS ${KESTRIX_FILE_MODE})
  endforeach()

  install(FILES completion/kestrix completion/dekestrix
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          PERMISSIONS ${KESTRIX_FILE_MODE})
endif()
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} PERMISSIONS ${KESTRIX_FILE_MODE})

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
