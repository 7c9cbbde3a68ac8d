# What `cmake --install` puts under the prefix: the programs, their man pages,
# the bash completion and the documents.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS kestrix dekestrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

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
    install(FILES ${PROJECT_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()

  install(FILES completion/kestrix completion/dekestrix
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The .deb alone follows Debian's layout on top of this tree: compressed man
# pages, the changelog and the copyright file (cmake/DebianLayout.cmake).
if(NOT WIN32)
  install(CODE "set(KESTRIX_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
set(KESTRIX_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
set(KESTRIX_PACKAGING_DIR \"${PROJECT_SOURCE_DIR}/packaging\")")
  install(SCRIPT cmake/DebianLayout.cmake)
endif()
