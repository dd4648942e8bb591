# cmake -DBUILD_DIR=<dir> -DWORK=<dir> -DWINDOWS=<bool> [-DEMULATOR=<runner>] -DGENERATOR=<name>
#       -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> [-DTOOLCHAIN=<toolchain file>] -DPKG_CONFIG=<pkg-config>
#       -DHOST_SOURCE=<plain_host.c>
#       -DPROBES=<kit_probes dir> -DOBJDUMP=<objdump> -DCHECK_EXPORTS=<check_exports.cmake> -P kit_test.cmake
#
# The kit for plug-in authors as a stranger gets it: installs the build into WORK/prefix and, against
# that alone, from clean folders (for 32-bit Windows with the installed toolchain file, for another
# Linux machine with the build's own TOOLCHAIN):
#   - builds the C template and the C++ template, checks their export tables, runs their own CTest
#     checks (tamrix --check, tamrix.exe under Wine) and runs them through the installed tamrix;
#   - builds the probes of PROBES: the kit's lock passes every rule, and each C++ mistake stops the
#     build or fails its rule with the words that name its cause;
#   - builds a plug-in by hand with pkg-config's tamrix-plugin flags, and a plain C host with
#     tamrix's, which loads the template.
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

# A command that must fail, saying `words` (a regular expression).
function(refused words)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REPLACE ";" " " shown "${ARGN}")
  if(status EQUAL 0)
    message(FATAL_ERROR "${shown}\nsucceeded, where it should fail saying '${words}':\n${out}")
  endif()
  if(NOT out MATCHES "${words}")
    message(FATAL_ERROR "${shown}\nfailed without saying '${words}':\n${out}")
  endif()
endfunction()

# tamrix --check of `library` under the installed tamrix: its report in `report`.
function(check library)
  execute_process(COMMAND ${EMULATOR} "${tamrix}" --check "${library}" OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE status)
  set(report "${out}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
endfunction()

# The check of `library` passes every rule.
function(check_passes library)
  check("${library}")
  if(NOT status EQUAL 0 OR NOT report MATCHES ": keeps the contract")
    message(FATAL_ERROR "tamrix --check ${library} exited with ${status}:\n${report}")
  endif()
endfunction()

# The check of `library` fails `rule` with `words` (a regular expression).
function(check_fails library rule words)
  check("${library}")
  if(NOT status EQUAL 1 OR NOT report MATCHES "\n(fail|crash) +${rule} +[^\n]*${words}")
    message(FATAL_ERROR "tamrix --check ${library} exited with ${status}, not failing ${rule} with '${words}':\n${report}")
  endif()
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
if(WINDOWS)
  set(kit "${prefix}/sdk")
  set(tamrix "${prefix}/tamrix.exe")
  set(templates "${kit}")
  set(suffix .dll)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${kit}/lib/cmake/Tamrix/toolchains/i686-w64-mingw32.cmake")
else()
  set(kit "${prefix}")
  set(tamrix "${prefix}/bin/tamrix")
  set(templates "${kit}/share/doc/tamrix")
  set(suffix .so)
  set(toolchain "")
  if(TOOLCHAIN)
    set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
  endif()
endif()
set(configure "${CMAKE_COMMAND}" -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=${kit}" ${toolchain})

# tamrix run over `file` by the plug-in `library` writes `expected`.
function(transforms library file expected)
  execute_process(COMMAND ${EMULATOR} "${tamrix}" "${library}" "${file}" OUTPUT_FILE "${file}.out"
                  RESULT_VARIABLE status)
  file(READ "${file}.out" got HEX)
  string(HEX "${expected}" wanted)
  if(NOT status EQUAL 0 OR NOT got STREQUAL wanted)
    message(FATAL_ERROR "tamrix ${library} exited with ${status} and wrote ${got}, not ${wanted}")
  endif()
endfunction()

# The templates, each configured and built against the installed kit only, with a check that is one
# passing test, and through tamrix.
foreach(template plugin-template:Reverse plugin-template-cpp:Hex)
  string(REPLACE ":" ";" template "${template}")
  list(GET template 0 folder)
  list(GET template 1 name)
  set(build "${WORK}/${folder}")
  run(${configure} -S "${templates}/${folder}" -B "${build}")
  run("${CMAKE_COMMAND}" --build "${build}")
  run("${CMAKE_COMMAND}" "-DLIBRARY=${build}/TamrixPlugin${name}${suffix}" -DWINDOWS=${WINDOWS} "-DOBJDUMP=${OBJDUMP}"
      "-DCONTRACT_HEADER=${kit}/include/tamrix/plugin_contract.h" -P "${CHECK_EXPORTS}")
  run("${CMAKE_CTEST_COMMAND}" --test-dir "${build}" --output-on-failure -V)
  if(NOT out MATCHES "100% tests passed, 0 tests failed out of 1\n" OR NOT out MATCHES "tamrix(\\.exe)?\"? \"?--check"
     OR out MATCHES "Skipped")
    message(FATAL_ERROR "the check of the ${folder} did not run as one passing test:\n${out}")
  endif()
endforeach()
set(reverse "${WORK}/plugin-template/TamrixPluginReverse${suffix}")
file(WRITE "${WORK}/lines.txt" "abc\r\nxyz\n\r\nTamrix")
transforms("${reverse}" "${WORK}/lines.txt" "cba\r\nzyx\n\r\nxirmaT")
file(WRITE "${WORK}/numbers.txt" "640 x 480, 99999999999999999999999")
transforms("${WORK}/plugin-template-cpp/TamrixPluginHex${suffix}" "${WORK}/numbers.txt"
           "0x280 x 0x1e0, 99999999999999999999999")

# The probes: the kit's lock passes, and each mistake is named.
set(probes "${WORK}/probes")
run(${configure} -S "${PROBES}" -B "${probes}")
function(probe name)
  run("${CMAKE_COMMAND}" --build "${probes}" --target TamrixPlugin${name})
  set(library "${probes}/TamrixPlugin${name}${suffix}" PARENT_SCOPE)
endfunction()
probe(Locked)
check_passes("${library}")
probe(Escapes)
check_fails("${library}" title-constant "an exception escaped ProcessBuffer: std::runtime_error \\(no texts today\\); catch every exception inside the exports")
refused("tamrix: the plug-in defines no C function FreeBuffer \\(it defines _Z10FreeBufferPc\\): give the exports C linkage \\(extern \"C\"\\)"
        "${CMAKE_COMMAND}" --build "${probes}" --target TamrixPluginMangled)
if(WINDOWS)
  refused("tamrix: std::mutex is not there in Windows plug-ins: the kit compiles them with the win32 threading model [^\n]* use TamrixLock from <tamrix/plugin_lock.h>"
          "${CMAKE_COMMAND}" --build "${probes}" --target TamrixPluginStdMutex)
  probe(ThreadLocal)
  check_fails("${library}" load-cycles "free TLS slots fell by [0-9]+ over [0-9]+ load cycles after the first \\(1 a load; 2 allowed\\), most often thread_local variables")
else()
  # Linux has std::mutex and thread_local, which take nothing at load there.
  probe(StdMutex)
  check_passes("${library}")
  probe(ThreadLocal)
  check_passes("${library}")
endif()

# Built by hand, with pkg-config's flags for a plug-in: exactly the three exports. On Windows, without
# the kit's run-time parts, its C++ run-time keeps a handle and heap a load, and without -static it
# imports run-time DLLs that a host's folder lacks: the check names both causes.
set(ENV{PKG_CONFIG_LIBDIR} "${kit}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
run("${PKG_CONFIG}" --cflags tamrix-plugin)
separate_arguments(plugin_flags UNIX_COMMAND "${out}")
if(NOT plugin_flags MATCHES "-DTAMRIX_BUILDING_PLUGIN" OR NOT plugin_flags MATCHES "-I")
  message(FATAL_ERROR "pkg-config --cflags tamrix-plugin gives '${out}'")
endif()
set(by_hand "${WORK}/TamrixPluginByHand${suffix}")
if(WINDOWS)
  string(REGEX REPLACE "-posix$" "-win32" compiler "${CXX_COMPILER}")
  run("${compiler}" -std=c++17 -O2 -shared -static ${plugin_flags} "${PROBES}/kit_probe.cpp" -o "${by_hand}")
  check_fails("${by_hand}" load-cycles "open handles grew by 299 [^\n]*\\(1 a load; 2 allowed\\), most often the C\\+\\+ run-time's exception support built without tamrix_add_plugin")
  check_fails("${by_hand}" load-cycles "heap bytes grew by [0-9]+ [^\n]*, most often the C\\+\\+ run-time's exception-memory pool")
  set(dynamic "${WORK}/TamrixPluginDynamic.dll")
  run("${compiler}" -std=c++17 -O2 -shared ${plugin_flags} "${PROBES}/kit_probe.cpp" -o "${dynamic}")
  check("${dynamic}")
  if(NOT status EQUAL 2 OR NOT report MATCHES "library-loads +[^\n]*: does not load: [^\n]*; it imports libgcc_s_dw2-1.dll, libstdc\\+\\+-6.dll, which a host's folder lacks: link the MinGW run-times statically \\(-static")
    message(FATAL_ERROR "tamrix --check ${dynamic} exited with ${status} without naming the run-time DLLs:\n${report}")
  endif()
else()
  run("${CXX_COMPILER}" -std=c++17 -O2 -shared -fPIC -fvisibility=hidden ${plugin_flags} "${PROBES}/kit_probe.cpp"
      -o "${by_hand}")
  check_passes("${by_hand}")
endif()

# The ZIP's kit builds a Linux plug-in too, but its tamrix.exe cannot check one: configuring says so,
# and the check is a skipped test.
if(WINDOWS)
  run("${CMAKE_COMMAND}" -S "${templates}/plugin-template" -B "${WORK}/linux" -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${kit}")
  if(NOT out MATCHES "the plug-ins go unchecked: this kit's tamrix cannot load the plug-ins of this build; set TAMRIX_COMMAND")
    message(FATAL_ERROR "configuring a Linux plug-in with the Windows kit said nothing of its check:\n${out}")
  endif()
  run("${CMAKE_COMMAND}" --build "${WORK}/linux")
  run("${CMAKE_CTEST_COMMAND}" --test-dir "${WORK}/linux" --output-on-failure)
  if(NOT EXISTS "${WORK}/linux/TamrixPluginReverse.so" OR NOT out MATCHES "TamrixPluginReverse_check \\(Skipped\\)")
    message(FATAL_ERROR "the Linux plug-in of the Windows kit was not built, or its check was not skipped:\n${out}")
  endif()
endif()

# On request, the check runs after the build, and a failed check fails the build but keeps the library.
if(NOT WINDOWS)
  set(template "${templates}/plugin-template")
  run("${CMAKE_COMMAND}" -S "${template}" -B "${WORK}/checked" -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${kit}"
      ${toolchain} -DTAMRIX_CHECK_AFTER_BUILD=ON)
  run("${CMAKE_COMMAND}" --build "${WORK}/checked")
  if(NOT out MATCHES "TamrixPluginReverse.so: [^\n]*pass")
    message(FATAL_ERROR "the build did not check the plug-in:\n${out}")
  endif()
  run("${CMAKE_COMMAND}" -S "${template}" -B "${WORK}/refused" -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${kit}"
      -DTAMRIX_CHECK_AFTER_BUILD=ON -DTAMRIX_COMMAND=false)
  refused("tamrix: the check of TamrixPluginReverse.so failed \\(1\\); the library is kept as [^\n]*/refused/failed-check/TamrixPluginReverse.so"
          "${CMAKE_COMMAND}" --build "${WORK}/refused")
  if(NOT EXISTS "${WORK}/refused/failed-check/TamrixPluginReverse.so")
    message(FATAL_ERROR "the build whose check failed kept no library")
  endif()
endif()

# A host in plain C, compiled with what pkg-config says of the installed kit, loads the plug-in.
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
run(${EMULATOR} "${host}" "${reverse}" "Tamrix kit")
if(NOT out STREQUAL "Reverse plugin. Writes each line backwards.\ntik xirmaT")
  message(FATAL_ERROR "the plain C host printed:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "the templates and the probes built, checked and ran against the installed kit")
