// The avx512 kernel over the portable twins of its primitives (simd/twin.h), compiled for the
// build's baseline. Only the tests link this.
#include <array>

#include "avx512.h"
#include "simd/twin.h"

namespace tamrix::leet {
namespace {

constexpr std::array kTwins{
    LeetKernel{contract::Kernel::kAvx512, 0, &kernels::ConvertBlocks<simd::Avx512Twin>},
};

}  // namespace

std::span<const LeetKernel> LeetTwinKernels() noexcept {
    return kTwins;
}

}  // namespace tamrix::leet
