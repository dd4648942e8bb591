# tamrix_add_shipped_plugin(<Name> SOURCES <file>... LIBRARIES <lib>... DESCRIPTION <text>)
#
# One of the plug-ins that Tamrix ships, built by tamrix_add_plugin as an author's plug-in is, with
# what only ours have: the contract library, a version resource carrying
# DESCRIPTION, the install rule and a place in the global property TAMRIX_PLUGINS. Its sources (as
# absolute paths) and libraries stay on the target as TAMRIX_PLUGIN_SOURCES and
# TAMRIX_PLUGIN_LIBRARIES, so that the tests can build variants of it.
#
# Under emscripten (the web preset) it is a JavaScript module instead (TamrixWebModule.cmake).
#
# tamrix_add_own_parts(<target>) gives a library made in this project the contract library: shipped
# plug-ins, their test variants and the tests' faulty libraries.

# tamrix_without_exceptions(<target>...) compiles the targets without exception support. Our
# plug-ins throw nothing and catch nothing; compiled so, and linking none of the library code that
# throws, a DLL carries none of the C++ run-time's exception machinery, and is the smaller for it.
function(tamrix_without_exceptions)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -fno-exceptions)
  endforeach()
endfunction()

function(tamrix_add_own_parts target)
  target_link_libraries(${target} PRIVATE tamrix_contract)
  tamrix_use_plugin_runtime(tamrix_contract)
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

# tamrix_add_kernel_cap_builds(): for each shipped plug-in TamrixPlugin<Name>, its test build
# TamrixPlugin<Name>Capped in the folder kernel-cap beside the plug-ins, where no host looks for
# plug-ins: the same library, but with its kernel capped by TAMRIX_KERNEL
# (contract/kernel_choice.h). The tests, the fuzz targets and the benchmarks run each kernel
# through its exports so. Never installed.
function(tamrix_add_kernel_cap_builds)
  get_property(plugins GLOBAL PROPERTY TAMRIX_PLUGINS)
  foreach(plugin IN LISTS plugins)
    get_target_property(sources ${plugin} TAMRIX_PLUGIN_SOURCES)
    get_target_property(libraries ${plugin} TAMRIX_PLUGIN_LIBRARIES)
    set(capped ${plugin}Capped)
    add_library(${capped} SHARED ${sources})
    target_link_libraries(${capped} PRIVATE tamrix_kernel_cap_from_environment ${libraries})
    tamrix_plugin_target(${capped})
    tamrix_add_own_parts(${capped})
    tamrix_without_exceptions(${capped})
    set_target_properties(${capped} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/kernel-cap
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/kernel-cap)
  endforeach()
endfunction()
