// The leet conversion's kernels in one list, and the one choice among them.
#include <array>
#include <atomic>

#include "kernel.h"

namespace tamrix::simd {
// Left incomplete: kernel.h declares ConvertBlocks without a body, so naming it below leaves the
// instantiations to avx2.cpp and avx512.cpp, and no vector code is compiled here.
struct Avx2;
struct Avx512;
}  // namespace tamrix::simd

namespace tamrix::leet {
namespace {

using contract::Kernel;

// Reporting 0 bytes done makes ConvertProgression pass its whole chunk to ConvertPeriods.
std::size_t ConvertNoBlocks(const char*, char*, std::size_t, unsigned) noexcept {
    return 0;
}

constexpr std::array kKernels {
    LeetKernel{Kernel::kPortable, 0, &ConvertNoBlocks},
#if defined(__x86_64__) || defined(__i386__)
        LeetKernel{Kernel::kAvx2, contract::NeedsOf(Kernel::kAvx2), &kernels::ConvertBlocks<simd::Avx2>},
        LeetKernel{Kernel::kAvx512, contract::NeedsOf(Kernel::kAvx512), &kernels::ConvertBlocks<simd::Avx512>},
#endif
};

}  // namespace

std::span<const LeetKernel> LeetKernels() noexcept {
    return kKernels;
}

const LeetKernel& LeetKernelFor(contract::Features features, contract::Kernel cap) noexcept {
    return contract::ChooseKernel(LeetKernels(), features, cap);
}

const LeetKernel& ChosenLeetKernel() noexcept {
    static std::atomic<const LeetKernel*> chosen{nullptr};
    // Relaxed order is enough: the pointer leads into kKernels, a compile-time constant, so no
    // other write has to become visible with it.
    const LeetKernel* kernel = chosen.load(std::memory_order_relaxed);
    if (kernel == nullptr) {
        kernel = &LeetKernelFor(contract::ProcessorFeatures(), contract::KernelCap());
        chosen.store(kernel, std::memory_order_relaxed);
    }
    return *kernel;
}

}  // namespace tamrix::leet
