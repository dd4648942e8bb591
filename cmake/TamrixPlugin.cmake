# tamrix_add_plugin(<name> DEF <file.def> SOURCES ... LIBRARIES ... [DESCRIPTION <text>] [TEST_ONLY])
#
# A plug-in library as a host loads it: <name>.dll or <name>.so with no lib prefix, exporting only
# GetTitle, ProcessBuffer and FreeBuffer. On Windows the module-definition file fixes the names,
# their ordinals and the recorded library name, the toolchain links the run-times statically so
# the DLL imports only system libraries, and DESCRIPTION goes into its version resource. A plug-in
# is installed with tamrix, and listed in the global property TAMRIX_PLUGINS, unless it is TEST_ONLY.
# Its sources (as absolute paths) and libraries stay on the target as TAMRIX_PLUGIN_SOURCES and
# TAMRIX_PLUGIN_LIBRARIES, so that the tests can build variants of it.

include(${CMAKE_CURRENT_LIST_DIR}/TamrixPluginRuntime.cmake)

# Clang links a sanitizer's run-time into the program only, so a sanitized plug-in leaves the
# sanitizer's hooks for the host to provide; such builds turn this off.
option(TAMRIX_PLUGIN_NO_UNDEFINED "Refuse to link a plug-in with unresolved symbols" ON)

# What every plug-in library shares; `map` lists its exports on Linux.
function(tamrix_plugin_library name map)
  target_compile_definitions(${name} PRIVATE TAMRIX_BUILDING_PLUGIN)
  tamrix_use_plugin_runtime(${name})
  set_target_properties(${name} PROPERTIES PREFIX "")
  if(WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/contract/dll_entry.cpp)
  else()
    target_link_options(${name} PRIVATE "LINKER:--version-script=${map}")
    if(TAMRIX_PLUGIN_NO_UNDEFINED)
      target_link_options(${name} PRIVATE "LINKER:--no-undefined")
    endif()
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${map})
  endif()
endfunction()

function(tamrix_add_plugin name)
  cmake_parse_arguments(PLUGIN "TEST_ONLY" "DEF;DESCRIPTION" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name} SHARED ${PLUGIN_SOURCES})
  target_link_libraries(${name} PRIVATE ${PLUGIN_LIBRARIES} tamrix_contract)
  tamrix_use_plugin_runtime(${PLUGIN_LIBRARIES} tamrix_contract)
  tamrix_plugin_library(${name} ${PROJECT_SOURCE_DIR}/contract/exports.map)
  if(WIN32)
    target_sources(${name} PRIVATE ${PLUGIN_DEF})
  endif()
  list(TRANSFORM PLUGIN_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  set_target_properties(${name} PROPERTIES TAMRIX_PLUGIN_SOURCES "${PLUGIN_SOURCES}"
                                           TAMRIX_PLUGIN_LIBRARIES "${PLUGIN_LIBRARIES}")
  if(PLUGIN_TEST_ONLY)
    return()
  endif()
  if(NOT PLUGIN_DESCRIPTION)
    set(PLUGIN_DESCRIPTION "Tamrix plug-in ${name}")
  endif()
  tamrix_add_version_resource(${name} "${PLUGIN_DESCRIPTION}")
  set_property(GLOBAL APPEND PROPERTY TAMRIX_PLUGINS ${name})
  install(TARGETS ${name} RUNTIME DESTINATION ${TAMRIX_INSTALL_PLUGINDIR} LIBRARY DESTINATION ${TAMRIX_INSTALL_PLUGINDIR})
endfunction()
