# The kernels of a plug-in (sqlformat/kernels, leet/kernels): a file an instruction set, each
# compiled for its own instructions and no other file for them, so that a processor without them
# runs none of their code. The x86 kernels are built only where the compiler targets x86.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#if !defined(__x86_64__) && !defined(__i386__)\n#error not x86\n#endif\nint main() { return 0; }"
                          TAMRIX_TARGETS_X86)

# What each kernel's file is compiled for; the kernel lists ask the processor for the same.
set(TAMRIX_KERNEL_FLAGS_portable "")
set(TAMRIX_KERNEL_FLAGS_sse2 -msse2)
set(TAMRIX_KERNEL_FLAGS_avx2 -mavx2)
set(TAMRIX_KERNEL_FLAGS_avx512 -mavx2 -mbmi2 -mpopcnt -mavx512f -mavx512bw -mavx512vl -mavx512vbmi -mavx512vbmi2)

# tamrix_add_kernels(<target> <kernel>...): kernels/<kernel>.cpp of the current folder in <target>,
# each with its flags; the x86 ones (all but portable) only where the compiler targets x86.
function(tamrix_add_kernels target)
  foreach(kernel IN LISTS ARGN)
    if(NOT kernel STREQUAL "portable" AND NOT TAMRIX_TARGETS_X86)
      continue()
    endif()
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/kernels/${kernel}.cpp)
    target_sources(${target} PRIVATE ${source})
    set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${TAMRIX_KERNEL_FLAGS_${kernel}}")
  endforeach()
endfunction()

# tamrix_add_twin_kernels(<target> <library>): the library <target> of kernels/twins.cpp of the
# current folder, the kernels of <library> over the portable twins of their primitives, for the
# tests and the fuzz targets. In fuzz builds the whole of it, the kernels' own steps as well as the
# primitives, is compiled without tracing compares for the fuzzer: the primitives loop over their
# lanes, and tracing those loops took four fifths of a twin target's time (without it the quadratic
# hunt runs three times as many texts). Coverage of the edges still guides the fuzzer, and the SQL
# dictionary gives it the keywords that traced compares would have found.
function(tamrix_add_twin_kernels target library)
  add_library(${target} STATIC ${CMAKE_CURRENT_SOURCE_DIR}/kernels/twins.cpp)
  target_link_libraries(${target} PUBLIC ${library})
  if(TAMRIX_BUILD_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize-coverage=trace-cmp)
  endif()
endfunction()
