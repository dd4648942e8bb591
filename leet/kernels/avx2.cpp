// The avx2 kernel over the processor's own instructions: this file alone is compiled for AVX2.
#include "simd/avx2.h"

#include "convert_blocks.h"

namespace tamrix::leet::kernels {

template std::size_t ConvertBlocks<simd::Avx2>(const char*, char*, std::size_t, unsigned) noexcept;

}  // namespace tamrix::leet::kernels
