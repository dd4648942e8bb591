#include "cpu_features.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tamrix::sqlformat {
namespace {

#if defined(__x86_64__) || defined(__i386__)
bool AskSsse3() noexcept {
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_SSSE3) != 0;
}
#else
bool AskSsse3() noexcept {
    return false;
}
#endif

#if defined(__x86_64__)
bool AskAvx2() noexcept {
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) {
        return false;
    }
    // XCR0 bits 1 and 2: the system saves the SSE and the AVX state across switches.
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 6) != 6) {
        return false;
    }
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}
#else
bool AskAvx2() noexcept {
    return false;
}
#endif

// Each answer is 0 until asked, then 1 (no) or 2 (yes). Nothing is asked at library load.
std::atomic<int> ssse3{0};
std::atomic<int> avx2{0};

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

bool HasAvx2() noexcept {
    return Known(avx2, AskAvx2);
}

}  // namespace tamrix::sqlformat
