# Cross build for 32-bit Windows with MinGW-w64's POSIX-thread compilers; Wine runs what it builds.
# The Tamrix kit installs this file as lib/cmake/Tamrix/toolchains/i686-w64-mingw32.cmake, with
# wine-run.sh beside it, for plug-in authors.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TAMRIX_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TAMRIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMRIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMRIX_MINGW_TRIPLET}-windres)

# Libraries and packages come from MinGW's root, and from the prefixes named in CMAKE_PREFIX_PATH
# as they stand (the Tamrix kit's among them), never from the Linux system's.
set(CMAKE_FIND_ROOT_PATH /usr/${TAMRIX_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2, as the platform's own compiler assumes by default for 32-bit code: every processor that a
# supported Windows runs on has it, and the SQL formatter classifies 16 bytes at a time with it.
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")

# libgcc, libstdc++ and winpthread go inside each binary: a plug-in is one file to drop in a folder.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# ctest runs the Windows test programs under Wine, through a wrapper that keeps Wine's lingering
# helper processes off ctest's pipes.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
