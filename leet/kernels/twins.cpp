// The avx2 and avx512 kernels over the portable twins of their primitives (simd/twin.h), compiled
// for the build's baseline. Only the tests link this.
#include <array>

#include "convert_blocks.h"
#include "simd/twin.h"

namespace tamrix::leet {
namespace {

constexpr std::array kTwins{
    LeetKernel{contract::Kernel::kAvx2, 0, &kernels::ConvertBlocks<simd::Avx2Twin>},
    LeetKernel{contract::Kernel::kAvx512, 0, &kernels::ConvertBlocks<simd::Avx512Twin>},
};

}  // namespace

std::span<const LeetKernel> LeetTwinKernels() noexcept {
    return kTwins;
}

}  // namespace tamrix::leet
