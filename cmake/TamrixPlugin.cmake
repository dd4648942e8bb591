# tamrix_add_plugin(<name> DEF <file.def> SOURCES ... LIBRARIES ...)
#
# A plug-in library as a host loads it: <name>.dll or <name>.so with no lib prefix, exporting only
# GetTitle, ProcessBuffer and FreeBuffer. On Windows the module-definition file fixes the names,
# their ordinals and the recorded library name, and the toolchain links the run-times statically so
# the DLL imports only system libraries.
function(tamrix_add_plugin name)
  cmake_parse_arguments(PLUGIN "" "DEF" "SOURCES;LIBRARIES" ${ARGN})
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
endfunction()
