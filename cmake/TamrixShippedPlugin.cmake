# tamrix_add_shipped_plugin(<Name> SOURCES <file>... LIBRARIES <lib>... DESCRIPTION <text>)
#
# One of the plug-ins that Tamrix ships, built by tamrix_add_plugin as an author's plug-in is, with
# what only ours have: the contract library and our DLL entry routine, a version resource carrying
# DESCRIPTION, the install rule and a place in the global property TAMRIX_PLUGINS. Its sources (as
# absolute paths) and libraries stay on the target as TAMRIX_PLUGIN_SOURCES and
# TAMRIX_PLUGIN_LIBRARIES, so that the tests can build variants of it.
#
# Under emscripten (the web preset) it is a JavaScript module instead (TamrixWebModule.cmake).
#
# tamrix_add_own_parts(<target>) gives a library made in this project the contract library and, on
# Windows, the entry routine: shipped plug-ins, their test variants and the tests' faulty libraries.

# tamrix_without_exceptions(<target>...) compiles the targets without exception support. Our
# plug-ins throw nothing and catch nothing; compiled so, and linking none of the library code that
# throws, a DLL carries none of the C++ run-time's exception machinery, whose unwinder creates a
# lock at every load that no unload closes.
function(tamrix_without_exceptions)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -fno-exceptions)
  endforeach()
endfunction()

function(tamrix_add_own_parts target)
  target_link_libraries(${target} PRIVATE tamrix_contract)
  tamrix_use_plugin_runtime(tamrix_contract)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/contract/dll_entry.cpp)
  endif()
endfunction()

function(tamrix_add_shipped_plugin name)
  cmake_parse_arguments(PLUGIN "" "DESCRIPTION" "SOURCES;LIBRARIES" ${ARGN})
  set(target TamrixPlugin${name})
  if(EMSCRIPTEN)
    tamrix_add_web_module(${target} SOURCES ${PLUGIN_SOURCES} LIBRARIES ${PLUGIN_LIBRARIES})
    tamrix_without_exceptions(${target} ${PLUGIN_LIBRARIES} tamrix_contract)
    set_property(GLOBAL APPEND PROPERTY TAMRIX_PLUGINS ${target})
    return()
  endif()
  tamrix_add_plugin(${name} SOURCES ${PLUGIN_SOURCES})
  target_link_libraries(${target} PRIVATE ${PLUGIN_LIBRARIES})
  tamrix_use_plugin_runtime(${PLUGIN_LIBRARIES})
  tamrix_add_own_parts(${target})
  tamrix_without_exceptions(${target} ${PLUGIN_LIBRARIES} tamrix_contract)
  list(TRANSFORM PLUGIN_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  set_target_properties(${target} PROPERTIES TAMRIX_PLUGIN_SOURCES "${PLUGIN_SOURCES}"
                                             TAMRIX_PLUGIN_LIBRARIES "${PLUGIN_LIBRARIES}")
  tamrix_add_version_resource(${target} "${PLUGIN_DESCRIPTION}")
  set_property(GLOBAL APPEND PROPERTY TAMRIX_PLUGINS ${target})
  install(TARGETS ${target} RUNTIME DESTINATION ${TAMRIX_INSTALL_PLUGINDIR}
                            LIBRARY DESTINATION ${TAMRIX_INSTALL_PLUGINDIR})
endfunction()
