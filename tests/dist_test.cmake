# cmake -DBUILD_DIR=<win32 build> -DWORK=<dir> -DCPACK=<cpack> -DREADME=<README.md> -P dist_test.cmake
#
# Packs the ZIP as `make dist` does and reads it as a Windows user gets it: one flat folder of the
# plug-in DLLs, tamrix.exe, README.txt, README.md, LICENSE.txt and sdk/. README.txt is written for
# that user: CR LF line ends, no build commands; it names the DLLs, and only them, as what goes
# into the editor's plug-in folder and every other file of the folder as what does not, and shows
# tamrix.exe from cmd. README.md beside it is the project's own, byte for byte.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK}/package"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed)
file(GLOB zips "${WORK}/package/*.zip")
list(LENGTH zips count)
if(failed OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made no one ZIP (${zips}): ${out}${err}")
endif()
file(MAKE_DIRECTORY "${WORK}/unpacked")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zips}" WORKING_DIRECTORY "${WORK}/unpacked"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot unpack ${zips}")
endif()
file(GLOB top RELATIVE "${WORK}/unpacked" "${WORK}/unpacked/*")
set(expected_top LICENSE.txt README.md README.txt sdk tamrix.exe)
set(dlls ${top})
list(FILTER dlls INCLUDE REGEX "\\.dll$")
list(APPEND expected_top ${dlls})
list(SORT top)
list(SORT expected_top)
if(NOT top STREQUAL expected_top OR NOT dlls)
  message(FATAL_ERROR "the ZIP's folder holds [${top}], not [${expected_top}] with the plug-in DLLs")
endif()

set(problems "")
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/unpacked/README.md" "${README}"
  RESULT_VARIABLE differ)
if(differ)
  string(APPEND problems "\n  README.md is not the project's README.md")
endif()

# The line ends, counted in the file's bytes (file(READ) as text would fold CR LF): with a blank
# after each byte, 0d and 0a can only match whole bytes.
file(READ "${WORK}/unpacked/README.txt" hex HEX)
string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
string(REGEX MATCHALL "0a" lfs "${bytes}")
string(REGEX MATCHALL "0d" crs "${bytes}")
string(REGEX MATCHALL "0d 0a" pairs "${bytes}")
list(LENGTH lfs lf_count)
list(LENGTH crs cr_count)
list(LENGTH pairs pair_count)
if(lf_count EQUAL 0 OR NOT lf_count EQUAL pair_count OR NOT cr_count EQUAL pair_count OR NOT bytes MATCHES "0d 0a $")
  string(APPEND problems "\n  README.txt has ${lf_count} LFs, ${cr_count} CRs and ${pair_count} CR LF pairs:"
                         " every line must end in CR LF")
endif()
file(READ "${WORK}/unpacked/README.txt" text)

# What goes into the editor's plug-in folder: the section that says so lists the DLLs, each on a
# line of its own, and names every other file of the ZIP's folder as one that does not go there.
string(REGEX MATCH "INTO THE EDITOR'S PLUG-IN FOLDER(.*)TAMRIX.EXE FROM CMD" section "${text}")
set(section "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "  [A-Za-z]+\\.dll\n" listed "${section}")
list(TRANSFORM listed STRIP)
list(SORT listed)
if(NOT section OR NOT listed STREQUAL dlls)
  string(APPEND problems "\n  the plug-in folder section lists [${listed}], not the DLLs [${dlls}]")
endif()
foreach(name IN LISTS top)
  if(NOT name MATCHES "\\.dll$")
    string(FIND "${section}" "${name}" at)
    if(at EQUAL -1)
      string(APPEND problems "\n  the plug-in folder section does not say that ${name} stays out of it")
    endif()
  endif()
endforeach()

# tamrix.exe from cmd, and where the kit is; nothing of a Unix shell or of the build.
foreach(shown "type query.sql | tamrix sql" "for %f in (*.sql) do tamrix sql" "%%f" "reports\\*.sql"
              "no file matches" "sdk\\include\\tamrix\\plugin_contract.h" "sdk\\plugin-template\\" "--quiet"
              "-- or # comment")
  string(FIND "${text}" "${shown}" at)
  if(at EQUAL -1)
    string(APPEND problems "\n  README.txt does not show ${shown}")
  endif()
endforeach()
foreach(unshown "printf" "make demo" "make test" "```" "$PREFIX")
  string(FIND "${text}" "${unshown}" at)
  if(NOT at EQUAL -1)
    string(APPEND problems "\n  README.txt shows ${unshown}, which a cmd user cannot use")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "the ZIP ${zips}:${problems}")
endif()
message(STATUS "the ZIP holds [${top}], README.txt for cmd users with CR LF line ends, README.md beside it")
