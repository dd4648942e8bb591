// The avx512 kernel over the processor's own instructions: this file alone is compiled for
// AVX-512.
#include "simd/avx512.h"

#include "convert_blocks.h"

namespace tamrix::leet::kernels {

template std::size_t ConvertBlocks<simd::Avx512>(const char*, char*, std::size_t, unsigned) noexcept;

}  // namespace tamrix::leet::kernels
