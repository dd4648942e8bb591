# Cross build for Linux on AArch64 with Debian's aarch64-linux-gnu toolchain; qemu-aarch64 runs what
# it builds, with the target's libraries from the toolchain's root.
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
# cmake/aarch64-binfmt.sh registers it for them, and QEMU_LD_PREFIX is the root qemu finds the
# target's libraries in, whichever way qemu was started.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${TAMRIX_AARCH64_ROOT})
