# The one home, for the build and for scripts/error-place, of how the run-time
# error report names a source file: a 16-bit hash of its base name (the same
# as SourceFileId in platform/RunError.cpp; the end-to-end test ErrorPlace,
# tests/e2e/ErrorPlaceTest.cpp, resolves real reports through this file).
# Included by cmake/UniqueNames.cmake; run as
# `cmake -DKESTRIX_FIND_ID=<number> -P cmake/SourceFileIds.cmake`, it prints
# the program sources with that id, one a line, relative to the tree's root.

# The folders of the programs' sources, from the bottom up.
set(KESTRIX_PROGRAM_FOLDERS platform cipher front encryptor decryptor)

# FNV-1a over the name's bytes, folded to 16 bits.
function(kestrix_source_file_id name out)
  string(HEX "${name}" hex)
  string(LENGTH "${hex}" length)
  set(hash 2166136261)
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    math(EXPR hash "((${hash} ^ 0x${byte}) * 16777619) & 0xFFFFFFFF")
    math(EXPR i "${i} + 2")
  endwhile()
  math(EXPR id "((${hash} >> 16) ^ (${hash} & 0xFFFF))" OUTPUT_FORMAT HEXADECIMAL)
  set(${out} ${id} PARENT_SCOPE)
endfunction()

# Every .cpp and .h of the program folders under root, relative to it.
function(kestrix_program_sources root out)
  set(globs)
  foreach(folder IN LISTS KESTRIX_PROGRAM_FOLDERS)
    list(APPEND globs ${root}/${folder}/*.cpp ${root}/${folder}/*.h)
  endforeach()
  if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB_RECURSE sources RELATIVE ${root} ${globs})
  else()
    file(GLOB_RECURSE sources RELATIVE ${root} CONFIGURE_DEPENDS ${globs})
  endif()
  list(SORT sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED KESTRIX_FIND_ID)
    message(FATAL_ERROR "usage: cmake -DKESTRIX_FIND_ID=<number> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  get_filename_component(root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
  kestrix_program_sources(${root} sources)
  math(EXPR wanted "${KESTRIX_FIND_ID}")
  set(found)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME)
    kestrix_source_file_id(${name} id)
    math(EXPR id "${id}")
    if(id EQUAL wanted)
      list(APPEND found ${source})
    endif()
  endforeach()
  list(JOIN found "\n" found)
  if(found)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${found}")
  endif()
endif()
