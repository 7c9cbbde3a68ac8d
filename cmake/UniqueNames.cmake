# The run-time error report names a source file by a 16-bit hash of its base
# name (cmake/SourceFileIds.cmake), and scripts/error-place turns it back into
# one file. That holds only while every program source has a base name of its
# own and no two base names share a hash: the configure step fails otherwise.
include(${CMAKE_CURRENT_LIST_DIR}/SourceFileIds.cmake)

kestrix_program_sources(${PROJECT_SOURCE_DIR} program_sources)
set(seen_names)
set(seen_ids)
foreach(source IN LISTS program_sources)
  get_filename_component(name ${source} NAME)
  list(FIND seen_names ${name} at)
  if(NOT at EQUAL -1)
    list(GET program_sources ${at} other)
    message(FATAL_ERROR "Two program sources share the base name ${name}: ${other} and "
                        "${source}. The run-time error report could not tell them apart; "
                        "name each file after what it implements.")
  endif()
  kestrix_source_file_id(${name} id)
  list(FIND seen_ids ${id} at)
  if(NOT at EQUAL -1)
    list(GET program_sources ${at} other)
    message(FATAL_ERROR "The base names of ${other} and ${source} have the same source "
                        "file id ${id} in the run-time error report; rename one of them.")
  endif()
  list(APPEND seen_names ${name})
  list(APPEND seen_ids ${id})
endforeach()
list(LENGTH program_sources program_source_count)
message(STATUS "Program sources: ${program_source_count} base names, each with an id of its own")
