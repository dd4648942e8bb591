# cmake -DBUILD_DIR=<dir> -DWORK=<dir> -DWINDOWS=<bool> [-DEMULATOR=<runner>] -DGENERATOR=<name>
#       -DC_COMPILER=<cc> [-DTOOLCHAIN=<toolchain file>] -DPKG_CONFIG=<pkg-config> -DHOST_SOURCE=<plain_host.c> -DOBJDUMP=<objdump>
#       -DCHECK_EXPORTS=<check_exports.cmake> -P kit_test.cmake
#
# The kit for plug-in authors as a stranger gets it: installs the build into WORK/prefix, builds
# the installed template plug-in against it alone from a clean folder (for 32-bit Windows with the
# installed toolchain file, for another Linux machine with the build's own TOOLCHAIN), checks its export table against the installed header, runs the
# template's own CTest check (tamrix --check, tamrix.exe under Wine), runs the plug-in through the installed tamrix, and compiles a plain C host with the flags
# of `pkg-config --cflags tamrix` that loads it.
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "${shown}\nexited with ${status}:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
if(WINDOWS)
  set(kit "${prefix}/sdk")
  set(tamrix "${prefix}/tamrix.exe")
  set(template "${kit}/plugin-template")
  set(plugin TamrixPluginReverse.dll)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${kit}/lib/cmake/Tamrix/toolchains/i686-w64-mingw32.cmake")
else()
  set(kit "${prefix}")
  set(tamrix "${prefix}/bin/tamrix")
  set(template "${kit}/share/doc/tamrix/plugin-template")
  set(plugin TamrixPluginReverse.so)
  set(toolchain "")
  if(TOOLCHAIN)
    set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
  endif()
endif()

# The template, configured and built against the installed kit only.
set(build "${WORK}/template")
run("${CMAKE_COMMAND}" -S "${template}" -B "${build}" -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_PREFIX_PATH=${kit}" ${toolchain})
run("${CMAKE_COMMAND}" --build "${build}")
run("${CMAKE_COMMAND}" "-DLIBRARY=${build}/${plugin}" -DWINDOWS=${WINDOWS} "-DOBJDUMP=${OBJDUMP}"
    "-DCONTRACT_HEADER=${kit}/include/tamrix/plugin_contract.h" -P "${CHECK_EXPORTS}")

# Its check: one test, tamrix --check, every rule passing.
run("${CMAKE_CTEST_COMMAND}" --test-dir "${build}" --output-on-failure -V)
if(NOT out MATCHES "100% tests passed, 0 tests failed out of 1\n" OR NOT out MATCHES "tamrix(\\.exe)?\"? \"?--check")
  message(FATAL_ERROR "the template's check did not run as one passing test:\n${out}")
endif()

# The ZIP's kit builds a Linux plug-in too, but its tamrix.exe cannot check one: no check test.
if(WINDOWS)
  run("${CMAKE_COMMAND}" -S "${template}" -B "${WORK}/linux" -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${kit}")
  if(NOT out MATCHES "set TAMRIX_COMMAND to a tamrix that can")
    message(FATAL_ERROR "configuring a Linux plug-in with the Windows kit said nothing of its check:\n${out}")
  endif()
  run("${CMAKE_COMMAND}" --build "${WORK}/linux")
  run("${CMAKE_CTEST_COMMAND}" --test-dir "${WORK}/linux" -N)
  if(NOT EXISTS "${WORK}/linux/TamrixPluginReverse.so" OR NOT out MATCHES "Total Tests: 0")
    message(FATAL_ERROR "the Linux plug-in of the Windows kit was not built, or has a check:\n${out}")
  endif()
endif()

# On request, the check runs after the build, and a failed check fails the build.
if(NOT WINDOWS)
  run("${CMAKE_COMMAND}" -S "${template}" -B "${WORK}/checked" -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${kit}"
      ${toolchain} -DTAMRIX_CHECK_AFTER_BUILD=ON)
  run("${CMAKE_COMMAND}" --build "${WORK}/checked")
  if(NOT out MATCHES "${plugin}: [^\n]*pass")
    message(FATAL_ERROR "the build did not check the plug-in:\n${out}")
  endif()
  run("${CMAKE_COMMAND}" -S "${template}" -B "${WORK}/refused" -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${kit}"
      ${toolchain} -DTAMRIX_CHECK_AFTER_BUILD=ON -DTAMRIX_COMMAND=false)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/refused" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    message(FATAL_ERROR "the build of a plug-in whose check fails succeeded")
  endif()
endif()

# The plug-in through the installed tamrix, CR LF line breaks kept where they are.
file(WRITE "${WORK}/lines.txt" "abc\r\nxyz\n\r\nTamrix")
execute_process(COMMAND ${EMULATOR} "${tamrix}" "${build}/${plugin}" "${WORK}/lines.txt"
  OUTPUT_FILE "${WORK}/reversed.txt" RESULT_VARIABLE status)
file(READ "${WORK}/reversed.txt" reversed HEX)
string(HEX "cba\r\nzyx\n\r\nxirmaT" expected)
if(NOT status EQUAL 0 OR NOT reversed STREQUAL expected)
  message(FATAL_ERROR "tamrix with the template plug-in exited with ${status} and wrote ${reversed}, not ${expected}")
endif()

# A host in plain C, compiled with what pkg-config says of the installed kit, loads the plug-in.
set(ENV{PKG_CONFIG_LIBDIR} "${kit}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
run("${PKG_CONFIG}" --cflags tamrix)
separate_arguments(cflags UNIX_COMMAND "${out}")
if(NOT cflags MATCHES "^-I")
  message(FATAL_ERROR "pkg-config --cflags tamrix gives '${out}'")
endif()
if(WINDOWS)
  set(host "${WORK}/plain_host.exe")
  set(libraries "")
else()
  set(host "${WORK}/plain_host")
  set(libraries -ldl)
endif()
run("${C_COMPILER}" -std=c99 -Wall -Wextra -Wpedantic -Werror ${cflags} "${HOST_SOURCE}" -o "${host}" ${libraries})
run(${EMULATOR} "${host}" "${build}/${plugin}" "Tamrix kit")
if(NOT out STREQUAL "Reverse plugin. Writes each line backwards.\ntik xirmaT")
  message(FATAL_ERROR "the plain C host printed:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "the template plug-in built, checked and ran against the installed kit")
