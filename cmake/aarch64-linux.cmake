# Cross build for Linux on AArch64 with Debian's aarch64-linux-gnu toolchain; qemu-aarch64 runs what
# it builds.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TAMRIX_AARCH64_TRIPLET aarch64-linux-gnu)
set(TAMRIX_AARCH64_ROOT /usr/${TAMRIX_AARCH64_TRIPLET})
set(CMAKE_C_COMPILER ${TAMRIX_AARCH64_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TAMRIX_AARCH64_TRIPLET}-g++)

# Libraries and packages come from the toolchain's root and from the prefixes named in
# CMAKE_PREFIX_PATH (the Tamrix kit's among them), never from the build machine's own.
set(CMAKE_FIND_ROOT_PATH ${TAMRIX_AARCH64_ROOT} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the test programs under qemu. The programs they start themselves (tamrix's --check
# children, the tests' tamrix) need the kernel to run AArch64 programs through qemu as well:
# cmake/aarch64-binfmt.sh registers it for them. The programs find their loader and libraries where
# an AArch64 Debian has them, from Debian's arm64 packages of the C and C++ run-times (multiarch),
# and qemu is told that the guest's root is the machine's own ("-L /", QEMU_LD_PREFIX=/ for the
# programs the kernel hands to qemu). Under any other root qemu looks each path up under it, holding
# a lock that a fork in a program of several threads can leave held in the child, which then never
# reaches its exec: so --check's children hung now and then.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
