# tamrix_add_plugin(<Name> SOURCES <file>... [TITLE <text>] [CHECK_AFTER_BUILD])
#
# Builds the plug-in library TamrixPlugin<Name> (a target of that name): TamrixPlugin<Name>.dll or
# TamrixPlugin<Name>.so, with no lib prefix, exporting GetTitle, ProcessBuffer and FreeBuffer and
# nothing else. On Windows it writes the module-definition file (the ordinals of the contract, and
# the library's own file name as the recorded name) and links the MinGW run-times statically, so
# that the DLL is one file that imports only system DLLs; on Linux it writes the version script.
# TITLE, when given, is defined for the sources as the macro TAMRIX_PLUGIN_TITLE, a string literal.
# A CTest test, TamrixPlugin<Name>_check, runs `tamrix --check` on the library; where no check can
# run here, configuring says why and the test reports itself skipped. CHECK_AFTER_BUILD, or the
# cache entry TAMRIX_CHECK_AFTER_BUILD for every plug-in, runs the same check after each build of
# it; a failed check fails the build and keeps the library in failed-check/ beside it.
#
# tamrix_plugin_target(<target> [EXPORTS <name>@<ordinal>...] [EXTRA_EXPORTS <name>...])
#
# What tamrix_add_plugin does to its library, for a SHARED library target made otherwise: EXPORTS
# stands in for the contract's exports, EXTRA_EXPORTS adds names after them.
#
# Both read TAMRIX_CONTRACT_HEADER (the contract header, whose TAMRIX_EXPORT_LIST names the
# exports), the target Tamrix::contract and TAMRIX_COMMAND (the tamrix that checks the plug-ins,
# run under CMAKE_CROSSCOMPILING_EMULATOR when cross-compiling; empty: no check). find_package(Tamrix)
# sets them.
include(${CMAKE_CURRENT_LIST_DIR}/TamrixExports.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/TamrixPluginRuntime.cmake)

# Clang links a sanitizer's run-time into the program only, so a sanitized plug-in leaves the
# sanitizer's hooks for the host to provide; such builds turn this off.
option(TAMRIX_PLUGIN_NO_UNDEFINED "Refuse to link a plug-in with unresolved symbols" ON)
option(TAMRIX_CHECK_AFTER_BUILD "Check every plug-in with tamrix --check after it is built" OFF)

set(TAMRIX_CHECK_AFTER_BUILD_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TamrixCheckAfterBuild.cmake)

# tamrix_check_command(<out-var> <library>): the command that checks <library>, or empty when this
# build has none that can, with the reason in TAMRIX_NO_CHECK, which the first call also prints.
function(tamrix_check_command out library)
  set(${out} "" PARENT_SCOPE)
  if("${TAMRIX_COMMAND}" STREQUAL "")
    set(why "this kit's tamrix cannot load the plug-ins of this build; set TAMRIX_COMMAND to a tamrix "
            "that can (for Windows plug-ins, tamrix.exe of the Windows ZIP)")
  elseif(CMAKE_CROSSCOMPILING AND "${CMAKE_CROSSCOMPILING_EMULATOR}" STREQUAL "")
    set(why "${TAMRIX_COMMAND} cannot run on this machine: set CMAKE_CROSSCOMPILING_EMULATOR (the kit's "
            "toolchain file sets Wine's runner)")
  elseif(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine-run.sh$")
    find_program(TAMRIX_WINE wine)
    if(NOT TAMRIX_WINE)
      set(why "${TAMRIX_COMMAND} needs Wine, which is not installed (Debian: apt-get install wine wine32:i386)")
    endif()
  endif()
  if(DEFINED why)
    get_property(said GLOBAL PROPERTY TAMRIX_NO_CHECK_SAID)
    if(NOT said)
      message(STATUS "Tamrix: the plug-ins go unchecked: ${why}")
      set_property(GLOBAL PROPERTY TAMRIX_NO_CHECK_SAID TRUE)
    endif()
    set(TAMRIX_NO_CHECK "tamrix: not checked: ${why}" PARENT_SCOPE)
    return()
  endif()
  set(check ${TAMRIX_COMMAND} --check ${library})
  if(CMAKE_CROSSCOMPILING)
    list(PREPEND check ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  set(${out} "${check}" PARENT_SCOPE)
endfunction()

function(tamrix_plugin_target target)
  cmake_parse_arguments(PLUGIN "" "" "EXPORTS;EXTRA_EXPORTS" ${ARGN})
  if(NOT PLUGIN_EXPORTS)
    tamrix_contract_exports("${TAMRIX_CONTRACT_HEADER}" PLUGIN_EXPORTS)
  endif()
  target_compile_definitions(${target} PRIVATE TAMRIX_BUILDING_PLUGIN TAMRIX_EXPORTS_LISTED)
  target_link_libraries(${target} PRIVATE Tamrix::contract)
  tamrix_use_plugin_runtime(${target})
  tamrix_add_mingw_cxx_runtime(${target})
  set_target_properties(${target} PROPERTIES PREFIX "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TAMRIX_CONTRACT_HEADER}")
  if(WIN32)
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    tamrix_write_def(${def} ${target}.dll ${PLUGIN_EXPORTS} ${PLUGIN_EXTRA_EXPORTS})
    target_sources(${target} PRIVATE ${def})
    if(MINGW)
      target_link_options(${target} PRIVATE -static)
    endif()
  else()
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    list(TRANSFORM PLUGIN_EXPORTS REPLACE "@.*" "")
    tamrix_write_version_script(${map} ${PLUGIN_EXPORTS} ${PLUGIN_EXTRA_EXPORTS})
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
    # An export the sources lack stops the link, as the module-definition file's does on Windows.
    foreach(export IN LISTS PLUGIN_EXPORTS PLUGIN_EXTRA_EXPORTS)
      target_link_options(${target} PRIVATE "LINKER:--require-defined=${export}")
    endforeach()
    if(TAMRIX_PLUGIN_NO_UNDEFINED)
      target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map})
  endif()
endfunction()

function(tamrix_add_plugin name)
  cmake_parse_arguments(PLUGIN "CHECK_AFTER_BUILD" "TITLE" "SOURCES" ${ARGN})
  if(NOT PLUGIN_SOURCES OR PLUGIN_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tamrix_add_plugin(${name} SOURCES <file>... [TITLE <text>] [CHECK_AFTER_BUILD])")
  endif()
  set(target TamrixPlugin${name})
  add_library(${target} SHARED ${PLUGIN_SOURCES})
  tamrix_plugin_target(${target})
  if(DEFINED PLUGIN_TITLE)
    target_compile_definitions(${target} PRIVATE "TAMRIX_PLUGIN_TITLE=\"${PLUGIN_TITLE}\"")
  endif()
  set(check_file $<TARGET_FILE:${target}>)
  tamrix_check_command(check "${check_file}")
  if(NOT check)
    # A test that says why it cannot run, which CTest counts as skipped.
    add_test(NAME ${target}_check COMMAND ${CMAKE_COMMAND} -E echo "${TAMRIX_NO_CHECK}")
    set_tests_properties(${target}_check PROPERTIES SKIP_REGULAR_EXPRESSION "^tamrix: not checked")
    return()
  endif()
  add_test(NAME ${target}_check COMMAND ${check})
  if(PLUGIN_CHECK_AFTER_BUILD OR TAMRIX_CHECK_AFTER_BUILD)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} "-DLIBRARY=${check_file}" "-DCHECK=${check}" -P ${TAMRIX_CHECK_AFTER_BUILD_SCRIPT}
      VERBATIM)
  endif()
endfunction()
