# The version and the release date come from project() and KESTRIX_RELEASE_DATE
# alone; the usage screens and the man pages are generated from them.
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

configure_file(front/Version.h.in ${PROJECT_BINARY_DIR}/front/Version.h @ONLY)
