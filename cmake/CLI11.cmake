# CLI11, the header-only option parser of tamrix, from Debian's libcli11-dev.
#
# Its headers are copied into the build tree and included from there: the Windows build must not see
# /usr/include, whose Linux C headers would stand in for MinGW's.
set(TAMRIX_CLI11_INCLUDE_DIR /usr/include CACHE PATH "The folder that holds CLI/CLI.hpp")
if(NOT EXISTS ${TAMRIX_CLI11_INCLUDE_DIR}/CLI/CLI.hpp)
  message(FATAL_ERROR "CLI11 is missing (${TAMRIX_CLI11_INCLUDE_DIR}/CLI/CLI.hpp): install libcli11-dev")
endif()
file(COPY ${TAMRIX_CLI11_INCLUDE_DIR}/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11/include)
add_library(tamrix_cli11 INTERFACE)
target_include_directories(tamrix_cli11 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/cli11/include)
