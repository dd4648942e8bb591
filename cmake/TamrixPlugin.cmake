# tamrix_add_plugin(<name> DEF <file.def> SOURCES ... LIBRARIES ... [DESCRIPTION <text>] [TEST_ONLY])
#
# A plug-in library as a host loads it: <name>.dll or <name>.so with no lib prefix, exporting only
# GetTitle, ProcessBuffer and FreeBuffer. On Windows the module-definition file fixes the names,
# their ordinals and the recorded library name, the toolchain links the run-times statically so
# the DLL imports only system libraries, and DESCRIPTION goes into its version resource. A plug-in
# is installed with tamrix, and listed in the global property TAMRIX_PLUGINS, unless it is TEST_ONLY.
function(tamrix_add_plugin name)
  cmake_parse_arguments(PLUGIN "TEST_ONLY" "DEF;DESCRIPTION" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name} SHARED ${PLUGIN_SOURCES})
  target_compile_definitions(${name} PRIVATE TAMRIX_BUILDING_PLUGIN)
  target_link_libraries(${name} PRIVATE ${PLUGIN_LIBRARIES} tamrix_contract)
  set_target_properties(${name} PROPERTIES PREFIX "")
  if(WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/contract/dll_entry.cpp ${PLUGIN_DEF})
  else()
    set(map ${PROJECT_SOURCE_DIR}/contract/exports.map)
    target_link_options(${name} PRIVATE "LINKER:--version-script=${map}" "LINKER:--no-undefined")
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${map})
  endif()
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
