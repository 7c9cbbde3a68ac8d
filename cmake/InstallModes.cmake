# Runs at install time, twice: first with KESTRIX_MODES_STEP "record", before
# anything is installed, then with "apply", after everything is. The modes of
# an installed tree must not depend on the umask of whoever installs or
# packages it: CMake creates directories with mkdir, which the umask cuts
# (0700 under umask 077), so every directory that this install creates gets
# 0755 here. Directories that existed before keep their modes, but for the
# prefix of a package (KESTRIX_PACKAGING), which cpack made itself: it is the
# package's /usr.
set(_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(KESTRIX_MODES_STEP STREQUAL "record")
  set(KESTRIX_CREATED_DIRECTORIES "")
  foreach(_dir IN LISTS KESTRIX_INSTALL_DIRECTORIES)
    cmake_path(ABSOLUTE_PATH _dir BASE_DIRECTORY "${_root}" NORMALIZE)
    # The directory and every missing directory above it.
    while(NOT EXISTS "${_dir}")
      list(APPEND KESTRIX_CREATED_DIRECTORIES "${_dir}")
      cmake_path(GET _dir PARENT_PATH _parent)
      if(_parent STREQUAL _dir)
        break()
      endif()
      set(_dir "${_parent}")
    endwhile()
  endforeach()
  if(KESTRIX_PACKAGING)
    list(APPEND KESTRIX_CREATED_DIRECTORIES "${_root}")
  endif()
  list(REMOVE_DUPLICATES KESTRIX_CREATED_DIRECTORIES)
elseif(KESTRIX_MODES_STEP STREQUAL "apply")
  foreach(_dir IN LISTS KESTRIX_CREATED_DIRECTORIES)
    if(IS_DIRECTORY "${_dir}")
      file(CHMOD "${_dir}" PERMISSIONS
           OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endif()
