# cmake -DBUILD_DIR=<dir> -DPREFIX=<dir> -DPLUGINS=<a,b> -DWINDOWS=<bool> [-DEMULATOR=<runner>]
#       -DINPUT=<sql file> -P install_test.cmake
#
# Installs the build into PREFIX as a user would, checks that exactly the files a user gets are
# there (the programs, the documents and the kit for plug-in authors, nothing of the tests), and runs the installed tamrix with no option: it must find its
# plug-ins by itself, list them and lay out SQL as the built one does.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
endif()

string(REPLACE "," ";" plugins "${PLUGINS}")
# The kit: the same files in the prefix (Linux) and in sdk/ (Windows), the template aside.
set(kit include/tamrix/plugin_contract.h include/tamrix/result_block.h include/tamrix/plugin_lock.h
        lib/pkgconfig/tamrix.pc lib/pkgconfig/tamrix-plugin.pc)
foreach(file TamrixConfig.cmake TamrixConfigVersion.cmake TamrixExports.cmake TamrixPlugin.cmake
             TamrixPluginRuntime.cmake TamrixCheckAfterBuild.cmake plugin-compile.sh mingw_cxx_runtime.c
             toolchains/i686-w64-mingw32.cmake toolchains/wine-run.sh)
  list(APPEND kit lib/cmake/Tamrix/${file})
endforeach()
set(template plugin-template/CMakeLists.txt plugin-template/reverse_lines.c plugin-template-cpp/CMakeLists.txt
             plugin-template-cpp/decimal_to_hex.cpp)
if(WINDOWS)
  set(tamrix tamrix.exe)
  set(expected tamrix.exe README.txt README.md LICENSE.txt)
  foreach(plugin IN LISTS plugins)
    list(APPEND expected ${plugin}.dll)
  endforeach()
  list(TRANSFORM kit PREPEND sdk/)
  list(TRANSFORM template PREPEND sdk/)
else()
  set(tamrix bin/tamrix)
  set(expected bin/tamrix lib/tamrix/tamrix-allocations.so share/man/man1/tamrix.1 share/doc/tamrix/README.md
      share/doc/tamrix/LICENSE)
  foreach(plugin IN LISTS plugins)
    list(APPEND expected lib/tamrix/${plugin}.so)
  endforeach()
  list(TRANSFORM template PREPEND share/doc/tamrix/)
endif()
list(APPEND expected ${kit} ${template})
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed [${installed}], expected [${expected}]")
endif()

# tamrix ARGS... < INPUT, the installed one or the built one, its output in the file `output`
# (execute_process would fold the CR LF line breaks that are part of the result).
function(run_tamrix program output)
  execute_process(COMMAND ${EMULATOR} "${program}" ${ARGN} INPUT_FILE "${INPUT}" OUTPUT_FILE "${output}"
    ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} ${ARGN} exited with ${status}: ${err}")
  endif()
endfunction()

run_tamrix("${PREFIX}/${tamrix}" "${PREFIX}.list" --list)
file(READ "${PREFIX}.list" listed)
foreach(plugin IN LISTS plugins)
  string(REPLACE "TamrixPlugin" "" name "${plugin}")
  if(NOT listed MATCHES "(^|\n)${name} ")
    message(FATAL_ERROR "the installed tamrix --list does not show ${name}:\n${listed}")
  endif()
endforeach()

# The installed check: the heap rules find what they need in the installed layout, on Linux the
# allocation library in lib/tamrix.
run_tamrix("${PREFIX}/${tamrix}" "${PREFIX}.check" --check-all)
file(READ "${PREFIX}.check" checked)
if(NOT checked MATCHES "pass +leaks" OR NOT checked MATCHES "pass +allocation-failure")
  message(FATAL_ERROR "the installed tamrix --check-all:\n${checked}")
endif()
file(REMOVE "${PREFIX}.check")

get_filename_component(program "${tamrix}" NAME)
run_tamrix("${PREFIX}/${tamrix}" "${PREFIX}.installed" sql)
run_tamrix("${BUILD_DIR}/bin/${program}" "${PREFIX}.built" sql)
file(READ "${PREFIX}.installed" laid_out HEX)
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${PREFIX}.installed" "${PREFIX}.built"
  RESULT_VARIABLE differ)
if(differ OR NOT laid_out MATCHES "0d0a(20|09)*53454c45435420")  # CR LF, the indent, "SELECT "
  file(READ "${PREFIX}.installed" shown)
  message(FATAL_ERROR "the installed tamrix laid the query out as:\n${shown}")
endif()
file(REMOVE "${PREFIX}.list" "${PREFIX}.installed" "${PREFIX}.built")
message(STATUS "installed into ${PREFIX}: ${installed}")
