// The avx512 kernel over the processor's own instructions: this file alone is compiled for
// AVX-512. Its normalisation serves both block forms; its word walk, which works on 64-bit masks,
// only the 64-byte form of 64-bit builds.
#include "avx512.h"

#include "entry_points.h"
#include "simd/avx512.h"

namespace tamrix::sqlformat::kernels {

TAMRIX_SQL_NORMALISE_STEP(Avx512Kernel<simd::Avx512>);
#if defined(__x86_64__)
TAMRIX_SQL_WORD_STEPS(Avx512Kernel<simd::Avx512>, std::uint64_t);
#endif

}  // namespace tamrix::sqlformat::kernels
