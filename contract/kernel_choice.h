// The kernels of the plug-ins: the forms of their fast paths, a file each compiled for one
// instruction set (sqlformat/kernels, leet/kernels), and how a plug-in chooses among them at its
// first call. Each plug-in has one list of its kernels, from the least to the most, and takes the
// last one that the processor runs and the cap allows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "cpu_features.h"

namespace tamrix::contract {

// The levels, in order. A plug-in need not have a kernel at every level: under a cap it takes its
// best one at or below it.
enum class Kernel : std::uint8_t { kPortable, kSse2, kAvx2, kAvx512 };

inline constexpr std::array<std::string_view, 4> kKernelNames{"portable", "sse2", "avx2", "avx512"};

constexpr std::string_view NameOf(Kernel kernel) noexcept {
    return kKernelNames[static_cast<std::size_t>(kernel)];
}

constexpr std::optional<Kernel> KernelNamed(std::string_view name) noexcept {
    for (std::size_t level = 0; level < kKernelNames.size(); ++level) {
        if (kKernelNames[level] == name) {
            return static_cast<Kernel>(level);
        }
    }
    return std::nullopt;
}

// What the processor must have to run a kernel of each level: what its file is compiled for
// (cmake/TamrixKernels.cmake). AVX2 brings SSSE3, SSE4 and POPCNT with it.
inline constexpr std::array<Features, 4> kKernelNeeds = [] {
    std::array<Features, 4> needs{};
    needs[static_cast<std::size_t>(Kernel::kSse2)] = kSse2;
    needs[static_cast<std::size_t>(Kernel::kAvx2)] = kSse2 | kSsse3 | kPopcnt | kAvx2;
    needs[static_cast<std::size_t>(Kernel::kAvx512)] =
        kSse2 | kSsse3 | kPopcnt | kAvx2 | kBmi2 | kAvx512 | kAvx512Vbmi | kAvx512Vbmi2;
    return needs;
}();

constexpr Features NeedsOf(Kernel kernel) noexcept {
    return kKernelNeeds[static_cast<std::size_t>(kernel)];
}

// The last of `kernels` (each with the members `kernel` and `needs`, least first, the first
// needing nothing) that is not above `cap` and whose needs `features` meet.
template <class Entry>
constexpr const Entry& ChooseKernel(std::span<const Entry> kernels, Features features, Kernel cap) noexcept {
    const Entry* chosen = kernels.data();
    for (const Entry& entry : kernels) {
        if (entry.kernel <= cap && (entry.needs & features) == entry.needs) {
            chosen = &entry;
        }
    }
    return *chosen;
}

// The highest kernel a plug-in may take. In the plug-ins as they ship it is the highest level: a
// plug-in reads nothing from its environment. The test builds of the plug-ins, the tests, the fuzz
// targets and the benchmarks link another one instead (tests/kernel_cap_from_environment.cpp),
// which reads TAMRIX_KERNEL. Asked at a plug-in's first call, never at its load.
Kernel KernelCap() noexcept;

}  // namespace tamrix::contract
