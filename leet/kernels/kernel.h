// The leet conversion's kernels: the conversion of whole blocks at once for an instruction set each
// (avx2.cpp, 32 bytes; avx512.cpp, 64 bytes), in one list the plug-in chooses from at its first
// call (kernel_list.cpp). The portable kernel converts no block at once: every byte goes through
// the periods of convert.cpp, which also take every kernel's last part block. The avx2 and avx512
// kernels are written over the vector primitives of simd/; the tests build them a second time over
// their portable twins (twins.cpp).
#pragma once

#include <cstddef>
#include <span>

#include "contract/kernel_choice.h"

namespace tamrix::leet {

struct LeetKernel {
    contract::Kernel kernel;
    contract::Features needs;  // what the processor must have
    // Converts the whole blocks (of the kernel's width) at the start of `count` bytes, whose first byte has counter
    // phase `phase` (its value mod 60) and whose values run on by 7 with no 32-bit wrap among them;
    // returns how many bytes that was. `in` may be `out`.
    std::size_t (*convertBlocks)(const char* in, char* out, std::size_t count, unsigned phase) noexcept;
};

// The kernels of this build, least first.
std::span<const LeetKernel> LeetKernels() noexcept;

// The kernel a processor with `features` takes under `cap`.
const LeetKernel& LeetKernelFor(contract::Features features, contract::Kernel cap) noexcept;

// The kernel of this processor under contract::KernelCap(), chosen at the first call and kept
// without a lock (two threads choosing at once choose the same). Any thread.
const LeetKernel& ChosenLeetKernel() noexcept;

// The avx2 and avx512 kernels over the portable twins of their primitives, which run on any
// processor with the kernels' results. Only the tests link it.
std::span<const LeetKernel> LeetTwinKernels() noexcept;

namespace kernels {

// The kernels' block conversions over their primitives I, each instantiated in its own file
// (convert_blocks.h).
template <class I>
std::size_t ConvertBlocks(const char* in, char* out, std::size_t count, unsigned phase) noexcept;

// The phase mod `modulus` of the next block's first byte, for blocks `blockStep` counter steps long.
template <unsigned modulus, unsigned blockStep>
constexpr unsigned NextPhase(unsigned phase) noexcept {
    constexpr unsigned kStep = blockStep % modulus;
    return phase + kStep >= modulus ? phase + kStep - modulus : phase + kStep;
}

}  // namespace kernels
}  // namespace tamrix::leet
