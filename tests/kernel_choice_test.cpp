// Which kernel each plug-in takes, against a table of processors and caps: the highest one that is
// not above the cap and whose instructions the processor has, and portable when none is.
#include "contract/kernel_choice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "contract/cpu_features.h"
#include "leet/kernels/kernel.h"
#include "sqlformat/kernels/kernel.h"

namespace tamrix::test {
namespace {

using contract::Features;
using contract::Kernel;
using enum contract::Feature;

// Processors by what they offer, as cpuid and the system report it.
constexpr Features kNothing = 0;
constexpr Features kOldX86 = kSse2;                                     // before SSSE3
constexpr Features kNoAvx = kSse2 | kSsse3 | kPopcnt;                   // SSE4, no AVX
constexpr Features kAvx2Only = kNoAvx | kAvx2 | kBmi2;                  // AVX2 and BMI2
constexpr Features kAvx2NoPopcnt = kSse2 | kSsse3 | kAvx2 | kBmi2;      // a system that hides POPCNT
constexpr Features kAvx512NoVbmi = kAvx2Only | kAvx512;                 // F, BW, VL alone
constexpr Features kAvx512NoVbmi2 = kAvx2Only | kAvx512 | kAvx512Vbmi;  // VBMI without VBMI2
constexpr Features kAvx512All = kAvx2Only | kAvx512 | kAvx512Vbmi | kAvx512Vbmi2;
constexpr Features kAvx512NoBmi2 = kNoAvx | kAvx2 | kAvx512 | kAvx512Vbmi | kAvx512Vbmi2;

struct ChoiceCase {
    std::string_view processor;
    Features features;
    Kernel cap;
    Kernel sql;
    Kernel leet;
};

constexpr Kernel P = Kernel::kPortable;
constexpr Kernel S = Kernel::kSse2;
constexpr Kernel A2 = Kernel::kAvx2;
constexpr Kernel A5 = Kernel::kAvx512;

constexpr ChoiceCase kCases[] = {
    {"nothing", kNothing, A5, P, P},
    {"old x86", kOldX86, A5, S, P},
    {"no AVX", kNoAvx, A5, S, P},
    {"AVX2", kAvx2Only, A5, A2, A2},
    {"AVX2, no POPCNT", kAvx2NoPopcnt, A5, S, P},
    {"AVX-512 without VBMI", kAvx512NoVbmi, A5, A2, A2},
    {"AVX-512 without VBMI2", kAvx512NoVbmi2, A5, A2, A2},
    {"AVX-512 without BMI2", kAvx512NoBmi2, A5, A2, A2},
    {"AVX-512", kAvx512All, A5, A5, A5},
    {"AVX-512, cap avx2", kAvx512All, A2, A2, A2},
    {"AVX-512, cap sse2", kAvx512All, S, S, P},
    {"AVX-512, cap portable", kAvx512All, P, P, P},
    {"AVX2, cap avx512", kAvx2Only, A5, A2, A2},
    {"old x86, cap avx2", kOldX86, A2, S, P},
    {"nothing, cap sse2", kNothing, S, P, P},
};

TEST(KernelChoice, EachPlugInTakesItsBestKernelThatRunsUnderTheCap) {
#if defined(__x86_64__) || defined(__i386__)
    for (const ChoiceCase& c : kCases) {
        SCOPED_TRACE(c.processor);
        EXPECT_EQ(contract::NameOf(sqlformat::SqlKernelFor<std::uint64_t>(c.features, c.cap).kernel),
                  contract::NameOf(c.sql));
        EXPECT_EQ(contract::NameOf(sqlformat::SqlKernelFor<std::uint32_t>(c.features, c.cap).kernel),
                  contract::NameOf(c.sql));
        EXPECT_EQ(contract::NameOf(leet::LeetKernelFor(c.features, c.cap).kernel), contract::NameOf(c.leet));
    }
#else
    // Elsewhere the portable kernels are all there is.
    for (const ChoiceCase& c : kCases) {
        EXPECT_EQ(sqlformat::SqlKernelFor<std::uint64_t>(c.features, c.cap).kernel, P);
        EXPECT_EQ(leet::LeetKernelFor(c.features, c.cap).kernel, P);
    }
#endif
}

// The lists run from the least kernel to the most, the first needing nothing, and each needs what
// its file is compiled for.
template <class Entry>
void ExpectOrderedList(std::span<const Entry> kernels) {
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front().kernel, P);
    EXPECT_EQ(kernels.front().needs, 0u);
    for (std::size_t i = 1; i < kernels.size(); ++i) {
        EXPECT_LT(kernels[i - 1].kernel, kernels[i].kernel);
        EXPECT_EQ(kernels[i].needs, contract::NeedsOf(kernels[i].kernel));
    }
}

TEST(KernelChoice, ListsRunFromTheLeastToTheMost) {
    ExpectOrderedList(sqlformat::SqlKernels<std::uint32_t>());
    ExpectOrderedList(sqlformat::SqlKernels<std::uint64_t>());
    ExpectOrderedList(leet::LeetKernels());
}

TEST(KernelChoice, NamesAreTheLevels) {
    for (const Kernel kernel : {P, S, A2, A5}) {
        EXPECT_EQ(contract::KernelNamed(contract::NameOf(kernel)), kernel);
    }
    EXPECT_EQ(contract::KernelNamed("AVX512"), std::nullopt);
    EXPECT_EQ(contract::KernelNamed(""), std::nullopt);
}

}  // namespace
}  // namespace tamrix::test
