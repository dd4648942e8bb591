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

// Whether the system saves every state in `states` (bits of XCR0) across switches.
bool SystemSaves(unsigned states) noexcept {
    CpuidLeaf one;
    if (!AskLeaf(1, one) || (one.c & bit_OSXSAVE) == 0) {
        return false;
    }
    unsigned low = 0;
    unsigned high = 0;
    // Volatile, so that it stays after the OSXSAVE check: without OSXSAVE it faults.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & states) == states;
}

// XCR0: SSE and AVX state; then the mask registers and the two halves of the 512-bit state.
constexpr unsigned kAvxStates = 0x06;
constexpr unsigned kAvx512States = 0xE6;

// Whether leaf 1 sets `bit` of ECX.
bool LeafOneHas(unsigned bit) noexcept {
    CpuidLeaf one;
    return AskLeaf(1, one) && (one.c & bit) != 0;
}

bool AskSsse3() noexcept {
    return LeafOneHas(bit_SSSE3);
}

bool AskPopcnt() noexcept {
    return LeafOneHas(bit_POPCNT);
}

bool AskBmi2() noexcept {
    CpuidLeaf seven;
    return AskLeaf(7, seven) && (seven.b & bit_BMI2) != 0;
}

bool AskAvx2() noexcept {
    CpuidLeaf one;
    CpuidLeaf seven;
    return AskLeaf(1, one) && (one.c & bit_AVX) != 0 && SystemSaves(kAvxStates) && AskLeaf(7, seven) &&
           (seven.b & bit_AVX2) != 0;
}

// Whether the system saves the AVX-512 state and the processor has F and BW; `seven` then holds
// leaf 7 for the features beyond them.
bool AskAvx512BytesIn(CpuidLeaf& seven) noexcept {
    return SystemSaves(kAvx512States) && AskLeaf(7, seven) && (seven.b & bit_AVX512F) != 0 &&
           (seven.b & bit_AVX512BW) != 0;
}

bool AskAvx512Vbmi() noexcept {
    CpuidLeaf seven;
    return AskAvx512BytesIn(seven) && (seven.c & bit_AVX512VBMI) != 0;
}

bool AskAvx512Vbmi2() noexcept {
    CpuidLeaf seven;
    return AskAvx512BytesIn(seven) && (seven.b & bit_AVX512VL) != 0 && (seven.c & bit_AVX512VBMI2) != 0;
}
#else
bool AskSsse3() noexcept {
    return false;
}

bool AskPopcnt() noexcept {
    return false;
}

bool AskBmi2() noexcept {
    return false;
}

bool AskAvx2() noexcept {
    return false;
}

bool AskAvx512Vbmi() noexcept {
    return false;
}

bool AskAvx512Vbmi2() noexcept {
    return false;
}
#endif

// Each answer is 0 until asked, then 1 (no) or 2 (yes). Nothing is asked at library load.
std::atomic<int> ssse3{0};
std::atomic<int> popcnt{0};
std::atomic<int> bmi2{0};
std::atomic<int> avx2{0};
std::atomic<int> avx512Vbmi{0};
std::atomic<int> avx512Vbmi2{0};

bool Known(std::atomic<int>& answer, bool (*ask)() noexcept) noexcept {
    int known = answer.load(std::memory_order_relaxed);
    if (known == 0) {
        known = ask() ? 2 : 1;
        answer.store(known, std::memory_order_relaxed);
    }
    return known == 2;
}

}  // namespace

bool HasSsse3() noexcept {
    return Known(ssse3, AskSsse3);
}

bool HasPopcnt() noexcept {
    return Known(popcnt, AskPopcnt);
}

bool HasBmi2() noexcept {
    return Known(bmi2, AskBmi2);
}

bool HasAvx2() noexcept {
    return Known(avx2, AskAvx2);
}

bool HasAvx512Vbmi() noexcept {
    return Known(avx512Vbmi, AskAvx512Vbmi);
}

bool HasAvx512Vbmi2() noexcept {
    return Known(avx512Vbmi2, AskAvx512Vbmi2);
}

}  // namespace tamrix::contract
