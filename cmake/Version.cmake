# The version and the release date come from project(), KESTRIX_VERSION_SUFFIX
# and KESTRIX_RELEASE_DATE in CMakeLists.txt alone; the usage screens, the man
# pages and the packages are generated from them.
string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" _date "${KESTRIX_RELEASE_DATE}")
if(NOT _date)
  message(FATAL_ERROR "KESTRIX_RELEASE_DATE must be YYYY-MM-DD, not '${KESTRIX_RELEASE_DATE}'")
endif()
set(_months January February March April May June July August September October November December)
math(EXPR _month "${CMAKE_MATCH_2} - 1")
list(GET _months ${_month} _month_name)
math(EXPR _day "${CMAKE_MATCH_3}")
set(KESTRIX_RELEASE_DAY "${_day} ${_month_name} ${CMAKE_MATCH_1}") # 21 December 2026
set(KESTRIX_MAN_DATE "${_month_name} ${_day}, ${CMAKE_MATCH_1}")  # December 21, 2026

# The version as people and file names see it (1.1.0-dev), and as dpkg sees
# it (1.1.0~dev, which sorts before the release 1.1.0), with the words that
# follow it on the usage screens and in the man pages.
if(KESTRIX_VERSION_SUFFIX)
  if(NOT KESTRIX_VERSION_SUFFIX MATCHES "^[a-z][a-z0-9]*$")
    message(FATAL_ERROR "KESTRIX_VERSION_SUFFIX must be lower-case letters and digits, not '${KESTRIX_VERSION_SUFFIX}'")
  endif()
  set(_version "${PROJECT_VERSION}-${KESTRIX_VERSION_SUFFIX}")
  set(_package_version "${PROJECT_VERSION}~${KESTRIX_VERSION_SUFFIX}")
  set(KESTRIX_VERSION_AND_DATE "${_version}, in development since ${KESTRIX_RELEASE_DAY}")
else()
  set(_version "${PROJECT_VERSION}")
  set(_package_version "${PROJECT_VERSION}")
  set(KESTRIX_VERSION_AND_DATE "${_version}, released on ${KESTRIX_RELEASE_DAY}")
endif()
# In the cache too, for the scripts that check the build (scripts/*.sh).
set(KESTRIX_VERSION "${_version}" CACHE INTERNAL "the version, as the usage screens show it")
set(KESTRIX_PACKAGE_VERSION "${_package_version}" CACHE INTERNAL "the version of the packages")

configure_file(front/Version.h.in ${PROJECT_BINARY_DIR}/front/Version.h @ONLY)
