# Fails when the .scr's code and read-only data ("text" as binutils' size counts it)
# exceed LIMIT bytes. The figure stays low as long as nothing in the .scr links
# libstdc++'s locales and streams (std::filesystem, <iostream>, <sstream>, std::to_string
# and the like pull them in on MinGW): a map of the link (-Wl,-Map) says what did.
#   cmake -DSIZE_TOOL=... -DPROGRAM=... -DLIMIT=... -P scr_text_size.cmake
execute_process(COMMAND ${SIZE_TOOL} --format=berkeley ${PROGRAM}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SIZE_TOOL} failed on ${PROGRAM}")
endif()
# The second line: text data bss dec hex filename.
string(REGEX MATCH "\n[ \t]*([0-9]+)" line "${out}")
set(text ${CMAKE_MATCH_1})
if(text STREQUAL "")
  message(FATAL_ERROR "no text figure in:\n${out}")
endif()
message(STATUS "text of ${PROGRAM}: ${text} bytes (at most ${LIMIT})")
if(text GREATER LIMIT)
  message(FATAL_ERROR "the .scr's text is ${text} bytes, more than ${LIMIT}")
endif()
