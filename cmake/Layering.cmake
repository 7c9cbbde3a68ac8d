# The layering of the program sources, checked at every configure rather than
# kept by discipline (include_directories serves the whole tree). From the
# bottom up: platform, cipher, front, then encryptor and decryptor, which
# never include each other; a folder includes only itself and the folders
# below it. In platform, the portable files include no system's own files,
# and platform/posix and platform/windows each include only their own. A
# system's header, anything but the C++ standard library's, is included only
# in platform/posix and platform/windows: everything the programs ask of a
# system goes through the seam (platform/README.md).
include(${CMAKE_CURRENT_LIST_DIR}/SourceFileIds.cmake)

# The folders whose headers each folder may include.
set(kestrix_may_include_platform platform)
set(kestrix_may_include_platform/posix platform platform/posix)
set(kestrix_may_include_platform/windows platform platform/windows)
set(kestrix_may_include_cipher platform cipher)
set(kestrix_may_include_front platform cipher front)
set(kestrix_may_include_encryptor platform cipher front encryptor)
set(kestrix_may_include_decryptor platform cipher front decryptor)
# The folders that may include a system's headers.
set(kestrix_system_folders platform/posix platform/windows)

# The C++ standard library's headers, but for those that reach the system
# themselves (files, console streams, threads and their locks, the C library's
# files, signals and process control), which belong behind the seam like any
# other system header.
set(kestrix_standard_headers
    algorithm any array atomic bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
    cinttypes climits clocale cmath codecvt compare complex concepts coroutine csetjmp
    cstdarg cstddef cstdint cstring ctime cuchar cwchar cwctype deque exception
    execution expected format forward_list functional initializer_list iomanip ios iosfwd
    istream iterator limits list locale map memory memory_resource new numbers numeric optional
    ostream queue random ranges ratio regex scoped_allocator set source_location span sstream
    stack stdexcept streambuf string string_view system_error tuple type_traits typeindex
    typeinfo unordered_map unordered_set utility valarray variant vector version)
# The processor's intrinsics, which the compiler provides on every system.
list(APPEND kestrix_standard_headers immintrin.h)

kestrix_program_sources(${PROJECT_SOURCE_DIR} layering_sources)
set(layering_faults)
foreach(source IN LISTS layering_sources)
  get_filename_component(folder ${source} DIRECTORY)
  if(NOT DEFINED kestrix_may_include_${folder})
    list(APPEND layering_faults "${source}: the folder ${folder} has no place in the layering")
    continue()
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      list(APPEND layering_faults "${source}: an include of no header by name: ${line}")
      continue()
    endif()
    set(header ${CMAKE_MATCH_2})
    if(CMAKE_MATCH_1 STREQUAL "<")
      list(FIND kestrix_standard_headers ${header} standard)
      list(FIND kestrix_system_folders ${folder} system)
      if(standard EQUAL -1 AND system EQUAL -1)
        list(APPEND layering_faults
             "${source}: <${header}> is a system's header, for platform/posix or platform/windows only")
      endif()
    else()
      get_filename_component(included ${header} DIRECTORY)
      list(FIND kestrix_may_include_${folder} "${included}" allowed)
      if(allowed EQUAL -1)
        list(JOIN kestrix_may_include_${folder} ", " below)
        list(APPEND layering_faults
             "${source}: \"${header}\" is not in ${folder} or below it (${below})")
      endif()
    endif()
  endforeach()
endforeach()
if(layering_faults)
  list(JOIN layering_faults "\n  " faults)
  message(FATAL_ERROR "Includes against the layering (cmake/Layering.cmake):\n  ${faults}")
endif()
message(STATUS "Layering: the includes of the program sources follow it")
