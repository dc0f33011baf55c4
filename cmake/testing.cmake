# GoogleTest: Debian's shared build natively; built from Debian's sources for Windows.
if(WIN32)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# mirvak_test(name SOURCES ... LIBS ... [ENV ...] [PROPERTIES ...] [DISPLAY] [SCR_MANIFEST]):
# one test program, each of its cases a CTest test. DISPLAY marks programs that use the
# shared display, focus and settings file: their cases run alone. SCR_MANIFEST gives the
# program the .scr's own manifest (Common Controls 6, DPI awareness, UTF-8) instead of the
# tools' one: every program that hosts the saver window or the dialog carries it, so the
# controls it drives are the ones users get.
function(mirvak_test name)
  cmake_parse_arguments(T "DISPLAY;SCR_MANIFEST" "" "SOURCES;LIBS;ENV;PROPERTIES" ${ARGN})
  set(properties ${T_PROPERTIES})
  if(T_ENV)
    list(APPEND properties ENVIRONMENT "${T_ENV}")
  endif()
  if(T_DISPLAY)
    list(APPEND properties RUN_SERIAL ON)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(WIN32)
    # See windows_test_main.cpp for why the Windows build's programs have a main of
    # their own.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/windows_test_main.cpp)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
  mirvak_warnings(${name})
  if(T_SCR_MANIFEST AND WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/resources/mirvak_scr.rc)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/resources/mirvak_scr.rc PROPERTIES
      OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/resources/mirvak_scr.manifest)
  else()
    mirvak_windows_program(${name})
  endif()
  if(properties)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_PREFIX "${name}." PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_PREFIX "${name}.")
  endif()
endfunction()

# Options for mirvak_test on programs that start the real .scr: they run with Wine's
# heap warnings on, and a fault or heap warning in the log (the saver's own log lands in
# the test's output) fails the case even when every exit code looks right. +pid puts
# the process's id before each line, so that a fault line names the process it came
# from; scripts/wine-exec has started Wine's own services beforehand, quietly.
set(MIRVAK_WINE_FAULT_CHECK
  ENV "WINEDEBUG=+pid,err+all,warn+heap"
  PROPERTIES FAIL_REGULAR_EXPRESSION "Unhandled (page fault|exception)|warn:heap|err:heap|ignoring exception")
