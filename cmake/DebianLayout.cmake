# Runs at install time. CPack sets KESTRIX_DEBIAN_LAYOUT for the .deb only
# (cmake/PackageConfig.cmake.in): Debian wants man pages, the changelog and
# every document above 4 kB (the README and the user guide) compressed with
# gzip -9n (no name, no time stamp, so the package does not depend on when it
# was made), and the copyright file beside the documents.
# Both copies get 0644 whatever the modes of the source tree (a checkout
# under umask 002 has 0664 files); gzip keeps the mode.
if(NOT KESTRIX_DEBIAN_LAYOUT)
  return()
endif()
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

file(GLOB pages "${root}/${KESTRIX_MANDIR}/man1/*.1")
set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY_FILE "${KESTRIX_PACKAGING_DIR}/changelog" "${root}/${KESTRIX_DOCDIR}/changelog")
file(CHMOD "${root}/${KESTRIX_DOCDIR}/changelog" PERMISSIONS ${mode})
foreach(file IN LISTS pages ITEMS "${root}/${KESTRIX_DOCDIR}/changelog" "${root}/${KESTRIX_DOCDIR}/README.md"
                                  "${root}/${KESTRIX_DOCDIR}/docs/guide.md")
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(COPY_FILE "${KESTRIX_PACKAGING_DIR}/copyright" "${root}/${KESTRIX_DOCDIR}/copyright")
file(CHMOD "${root}/${KESTRIX_DOCDIR}/copyright" PERMISSIONS ${mode})
