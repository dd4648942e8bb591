# The exports of a plug-in, read from the one list of them, TAMRIX_EXPORT_LIST in the contract
# header, and the module-definition files and version scripts written from it. Functions only, so
# that scripts run with cmake -P can include this file too.
#
# tamrix_contract_exports(<header> <out-var>)
#   Sets <out-var> to the list's entries in the order of their ordinals, each <name>@<ordinal>.
# tamrix_write_def(<file> <library-file-name> <name>@<ordinal>...)
#   A module-definition file that records <library-file-name> and exports the names at those
#   ordinals. Written only when its text changes, so that a fresh configure relinks nothing.
# tamrix_write_version_script(<file> <name>...)
#   A linker version script that exports the names and hides every other symbol.

function(tamrix_contract_exports header out)
  file(READ "${header}" text)
  # The definition and the lines it continues with a backslash.
  if(NOT text MATCHES "#define TAMRIX_EXPORT_LIST\\(X\\)(([^\n]*\\\\\n)*[^\n]*)")
    message(FATAL_ERROR "${header} defines no TAMRIX_EXPORT_LIST(X)")
  endif()
  set(body "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "X\\([^)]*\\)" items "${body}")
  set(entries "")
  set(expected 1)
  foreach(item IN LISTS items)
    if(NOT item MATCHES "^X\\(([A-Za-z_][A-Za-z_0-9]*), *([0-9]+)\\)$")
      message(FATAL_ERROR "${header}: '${item}' in TAMRIX_EXPORT_LIST is not X(name, ordinal)")
    endif()
    if(NOT CMAKE_MATCH_2 EQUAL expected)
      message(FATAL_ERROR "${header}: ${CMAKE_MATCH_1} has ordinal ${CMAKE_MATCH_2}, not ${expected}")
    endif()
    list(APPEND entries "${CMAKE_MATCH_1}@${CMAKE_MATCH_2}")
    math(EXPR expected "${expected} + 1")
  endforeach()
  # Every X( of the body was read: a line the pattern above skipped would drop an export quietly.
  string(REGEX MATCHALL "X\\(" opened "${body}")
  list(LENGTH opened count)
  list(LENGTH entries read)
  if(read EQUAL 0 OR NOT read EQUAL count)
    message(FATAL_ERROR "${header}: TAMRIX_EXPORT_LIST has ${count} entries, ${read} of them readable")
  endif()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

function(tamrix_write_def file library)
  set(text "LIBRARY ${library}\nEXPORTS\n")
  foreach(entry IN LISTS ARGN)
    string(REPLACE "@" " @" entry "${entry}")
    string(APPEND text "    ${entry}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()

function(tamrix_write_version_script file)
  set(text "{\n    global:\n")
  foreach(name IN LISTS ARGN)
    string(APPEND text "        ${name};\n")
  endforeach()
  string(APPEND text "    local:\n        *;\n};\n")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()
