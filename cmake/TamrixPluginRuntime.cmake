# tamrix_use_plugin_runtime(<target>...)
#
# The plug-in libraries, and the static libraries compiled into them, are compiled and linked
# through plugin-compile.sh, which adds the cause to the errors the kit knows. On Windows it runs
# the win32 threading-model twins of the toolchain's "-posix" MinGW-w64 compilers. The POSIX model's
# libstdc++ (its exception-memory pool) and libgcc (its unwinder) lock through winpthreads, whose
# start-up takes a TLS slot and two handles and allocates at every load of a DLL that links it
# statically and gives none of them back at unload. The plug-ins start no threads, and a lock that
# takes nothing at load is in <tamrix/plugin_lock.h>, so the run-times on Windows' own primitives
# serve them; the programs, whose GoogleTest needs std::mutex, keep the POSIX model. The two
# models' headers differ only in what threads use.
set(TAMRIX_PLUGIN_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/plugin-compile.sh)

function(tamrix_use_plugin_runtime)
  # Only these generators run launchers.
  if(NOT CMAKE_GENERATOR MATCHES "Makefiles|Ninja")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    set_target_properties(${target} PROPERTIES
      C_COMPILER_LAUNCHER ${TAMRIX_PLUGIN_LAUNCHER} CXX_COMPILER_LAUNCHER ${TAMRIX_PLUGIN_LAUNCHER}
      C_LINKER_LAUNCHER ${TAMRIX_PLUGIN_LAUNCHER} CXX_LINKER_LAUNCHER ${TAMRIX_PLUGIN_LAUNCHER})
  endforeach()
endfunction()

# The C++ run-time of a 32-bit MinGW-w64 DLL made to keep nothing from a load (its frame registry,
# its exception pool, its threads' exception state): compiled into every such plug-in, C or C++.
# Beside this file in the kit, in contract/ in the source tree.
set(TAMRIX_MINGW_CXX_RUNTIME ${CMAKE_CURRENT_LIST_DIR}/mingw_cxx_runtime.c)
if(NOT EXISTS ${TAMRIX_MINGW_CXX_RUNTIME})
  set(TAMRIX_MINGW_CXX_RUNTIME ${CMAKE_CURRENT_LIST_DIR}/../contract/mingw_cxx_runtime.c)
endif()

# tamrix_add_mingw_cxx_runtime(<target>): the file above in the target, compiled as C++ where the
# project has no C.
function(tamrix_add_mingw_cxx_runtime target)
  if(NOT MINGW OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    return()
  endif()
  target_sources(${target} PRIVATE ${TAMRIX_MINGW_CXX_RUNTIME})
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    set_source_files_properties(${TAMRIX_MINGW_CXX_RUNTIME} TARGET_DIRECTORY ${target} PROPERTIES LANGUAGE CXX)
  endif()
endfunction()
