# cmake -DLIBRARY=<file> -DCHECK=<check command as a list> -P TamrixCheckAfterBuild.cmake
#
# The check that tamrix_add_plugin runs after a build of LIBRARY. A failed check fails the build;
# since a generator may then delete what the failed step built, the library is first copied into
# the folder failed-check beside it, which the message names, so that the failure can be replayed.
# The command comes as a list in a variable, not as arguments of cmake's own, which cmake would
# read as its options where they look like them (an emulator's -L).
cmake_policy(VERSION 3.20)
execute_process(COMMAND ${CHECK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  cmake_path(GET LIBRARY PARENT_PATH dir)
  cmake_path(GET LIBRARY FILENAME name)
  file(COPY "${LIBRARY}" DESTINATION "${dir}/failed-check")
  # On a line of its own, which FATAL_ERROR's layout would break up.
  message(NOTICE "tamrix: the check of ${name} failed (${status}); the library is kept as "
                 "${dir}/failed-check/${name}, for `tamrix --check` or a debugger to replay")
  message(FATAL_ERROR "the check failed")
endif()
