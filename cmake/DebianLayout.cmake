# Runs at install time. CPack sets KESTRIX_DEBIAN_LAYOUT for the .deb only
# (cmake/PackageConfig.cmake.in): Debian wants man pages and the changelog
# compressed with gzip -9n (no name, no time stamp, so the package does not
# depend on when it was made), and the copyright file beside the documents.
if(NOT KESTRIX_DEBIAN_LAYOUT)
  return()
endif()
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

file(GLOB pages "${root}/${KESTRIX_MANDIR}/man1/*.1")
file(COPY_FILE "${KESTRIX_PACKAGING_DIR}/changelog" "${root}/${KESTRIX_DOCDIR}/changelog")
foreach(file IN LISTS pages ITEMS "${root}/${KESTRIX_DOCDIR}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(COPY_FILE "${KESTRIX_PACKAGING_DIR}/copyright" "${root}/${KESTRIX_DOCDIR}/copyright")
