#include "cpu_features.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tamrix::contract {
namespace {

#if defined(__x86_64__) || defined(__i386__)
struct CpuidLeaf {
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
};

bool AskLeaf(unsigned leaf, CpuidLeaf& out) noexcept {
    return __get_cpuid_count(leaf, 0, &out.a, &out.b, &out.c, &out.d) != 0;
}

// XCR0: SSE and AVX state; then the mask registers and the two halves of the 512-bit state.
constexpr unsigned kAvxStates = 0x06;
constexpr unsigned kAvx512States = 0xE6;

// The states of XCR0 that the system saves across switches; none without OSXSAVE.
unsigned SavedStates(const CpuidLeaf& one) noexcept {
    if ((one.c & bit_OSXSAVE) == 0) {
        return 0;
    }
    unsigned low = 0;
    unsigned high = 0;
    // Volatile, so that it stays after the OSXSAVE check: without OSXSAVE it faults.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}

Features Ask() noexcept {
    CpuidLeaf one;
    if (!AskLeaf(1, one)) {
        return 0;
    }
    CpuidLeaf seven;
    if (!AskLeaf(7, seven)) {
        seven = {};
    }
    const unsigned states = SavedStates(one);
    const bool avxSaved = (states & kAvxStates) == kAvxStates;
    const bool avx512Saved = (states & kAvx512States) == kAvx512States;
    const auto has = [](unsigned word, unsigned bit) { return (word & bit) != 0; };
    const bool avx512 =
        avx512Saved && has(seven.b, bit_AVX512F) && has(seven.b, bit_AVX512BW) && has(seven.b, bit_AVX512VL);
    Features features = 0;
    features |= has(one.d, bit_SSE2) ? kSse2 : 0u;
    features |= has(one.c, bit_SSSE3) ? kSsse3 : 0u;
    features |= has(one.c, bit_POPCNT) ? kPopcnt : 0u;
    features |= has(seven.b, bit_BMI2) ? kBmi2 : 0u;
    features |= avxSaved && has(one.c, bit_AVX) && has(seven.b, bit_AVX2) ? kAvx2 : 0u;
    features |= avx512 ? kAvx512 : 0u;
    features |= avx512 && has(seven.c, bit_AVX512VBMI) ? kAvx512Vbmi : 0u;
    features |= avx512 && has(seven.c, bit_AVX512VBMI2) ? kAvx512Vbmi2 : 0u;
    return features;
}
#else
Features Ask() noexcept {
    return 0;
}
#endif

// The answer plus one, 0 until asked. Nothing is asked at library load.
std::atomic<std::uint32_t> known{0};

}  // namespace

Features ProcessorFeatures() noexcept {
    std::uint32_t answer = known.load(std::memory_order_relaxed);
    if (answer == 0) {
        answer = Ask() + 1;
        known.store(answer, std::memory_order_relaxed);
    }
    return answer - 1;
}

}  // namespace tamrix::contract
