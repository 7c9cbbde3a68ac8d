# The paragraphs that the user guide and the zip's texts share are written
# once, in docs/guide.md, and taken from there as plain text when the build
# is configured: a section of the guide, from its heading ("## Messages",
# "### ...") to the next heading of its level or above,
# without the Markdown that Notepad would show as it is: code spans in double
# quotes, as the zip's texts quote messages, links as their text, no bold,
# and "### " headings as lines of their own, underlined.
function(kestrix_guide_section title out)
  file(READ ${PROJECT_SOURCE_DIR}/docs/guide.md guide)
  string(FIND "${guide}" "\n${title}\n" begin)
  if(begin EQUAL -1)
    message(FATAL_ERROR "docs/guide.md has no section '${title}'")
  endif()
  string(LENGTH "\n${title}\n\n" heading)
  math(EXPR begin "${begin} + ${heading}")
  string(SUBSTRING "${guide}" ${begin} -1 text)
  set(ends "\n## ")
  if(title MATCHES "^### ")
    list(APPEND ends "\n### ")
  endif()
  foreach(marker IN LISTS ends)
    string(FIND "${text}" "${marker}" end)
    if(NOT end EQUAL -1)
      string(SUBSTRING "${text}" 0 ${end} text)
    endif()
  endforeach()
  string(REGEX REPLACE "`([^`]*)`" "\"\\1\"" text "${text}")
  string(REPLACE "**" "" text "${text}")
  string(REGEX REPLACE "\\[([^]]*)\\]\\([^)]*\\)" "\\1" text "${text}")
  # A heading, underlined as long as it is.
  string(REGEX MATCHALL "\n### [^\n]*" headings "\n${text}")
  foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^\n### " "" name "${heading}")
    string(LENGTH "${name}" length)
    string(REPEAT "-" ${length} rule)
    string(REPLACE "${heading}\n" "\n${name}\n${rule}\n" text "\n${text}")
    string(REGEX REPLACE "^\n" "" text "${text}")
  endforeach()
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/guide.md)
endfunction()
