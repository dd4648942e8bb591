// The avx2 kernel over the processor's own instructions: this file alone is compiled for AVX2.
#include "avx2.h"

#include "entry_points.h"
#include "simd/avx2.h"

namespace tamrix::sqlformat::kernels {

TAMRIX_SQL_NORMALISE_STEP(Avx2Kernel<simd::Avx2>);
TAMRIX_SQL_WORD_STEPS(Avx2Kernel<simd::Avx2>, std::uint32_t);
TAMRIX_SQL_WORD_STEPS(Avx2Kernel<simd::Avx2>, std::uint64_t);

}  // namespace tamrix::sqlformat::kernels
