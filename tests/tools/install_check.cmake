# cmake --install of the build tree into a scratch prefix: mirvak lands in bin/ and
# runs from there. cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
execute_process(COMMAND ${PREFIX}/bin/mirvak --version OUTPUT_VARIABLE version RESULT_VARIABLE ran)
if(NOT ran EQUAL 0 OR NOT version STREQUAL "mirvak 1.0 (MirvakScr picture tool)\n")
  message(FATAL_ERROR "the installed bin/mirvak did not run: ${ran} '${version}'")
endif()
file(REMOVE_RECURSE ${PREFIX})
