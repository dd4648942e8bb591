// The avx2 and avx512 kernels over the portable twins of their primitives (simd/twin.h), compiled
// for the build's baseline: their algorithms as they run on the processors that have them, on any
// processor. Only the tests link this.
#include <array>

#include "avx2.h"
#include "avx512.h"
#include "entry_points.h"
#include "simd/twin.h"

namespace tamrix::sqlformat {
namespace kernels {

TAMRIX_SQL_NORMALISE_STEP(Avx2Kernel<simd::Avx2Twin>);
TAMRIX_SQL_WORD_STEPS(Avx2Kernel<simd::Avx2Twin>, std::uint32_t);
TAMRIX_SQL_WORD_STEPS(Avx2Kernel<simd::Avx2Twin>, std::uint64_t);
TAMRIX_SQL_NORMALISE_STEP(Avx512Kernel<simd::Avx512Twin>);
TAMRIX_SQL_WORD_STEPS(Avx512Kernel<simd::Avx512Twin>, std::uint64_t);

}  // namespace kernels

namespace {

using Avx2 = kernels::Avx2Kernel<simd::Avx2Twin>;
using Avx512 = kernels::Avx512Kernel<simd::Avx512Twin>;
using contract::Kernel;

// As in the list of the kernels themselves, the 32-byte avx512 kernel walks as the avx2 one does.
template <class Mask>
constexpr SqlKernel<Mask> Avx512Entry() noexcept {
    if constexpr (kBytesOf<Mask> == 64) {
        return kernels::EntryOf<Mask, Avx512>(Kernel::kAvx512, 0);
    } else {
        return kernels::EntryOf<Mask, Avx512, Avx2>(Kernel::kAvx512, 0);
    }
}

template <class Mask>
constexpr std::array kTwins{kernels::EntryOf<Mask, Avx2>(Kernel::kAvx2, 0), Avx512Entry<Mask>()};

}  // namespace

template <class Mask>
std::span<const SqlKernel<Mask>> SqlTwinKernels() noexcept {
    return kTwins<Mask>;
}

template std::span<const SqlKernel<std::uint32_t>> SqlTwinKernels<std::uint32_t>() noexcept;
template std::span<const SqlKernel<std::uint64_t>> SqlTwinKernels<std::uint64_t>() noexcept;

}  // namespace tamrix::sqlformat
