// What the benchmark figures depend on beside the code: the processor they ran on, the kernels the
// plug-ins took there, and the copies they are held against.
#pragma once

#include <cstddef>
#include <string>

namespace tamrix::bench {

// The processor's own name for itself (cpuid's brand string), and whether it has AVX-512; "unknown"
// where it gives none.
std::string ProcessorName();

// The kernel each plug-in takes in this process, with TAMRIX_KERNEL as it is: "SQL avx2, Vornish
// portable"; and the kernels of either plug-in that this processor runs, "portable sse2 avx2 avx512".
std::string KernelsTaken();
std::string KernelsThatRun();

// A copy of `size` bytes with non-temporal stores, which bypass the caches: above the cache's size
// the faster copy on many processors, and what memcpy only does itself for very large blocks.
void NonTemporalCopy(char* to, const char* from, std::size_t size) noexcept;

}  // namespace tamrix::bench
