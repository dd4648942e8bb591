// The processor's features as the plug-ins ask for them, against the compiler's own run-time
// answers, which ask cpuid and the system's saved states by code of their own. A wrong "no" would
// only leave a faster kernel unused, and no output test would see it.
#include "contract/cpu_features.h"

#include <gtest/gtest.h>

namespace tamrix::contract {
namespace {

#if defined(__x86_64__) || defined(__i386__)
TEST(CpuFeatures, AgreeWithTheCompilersRunTime) {
    __builtin_cpu_init();
    const auto has = [](Feature feature) { return (ProcessorFeatures() & feature) != 0; };
    EXPECT_EQ(has(kSse2), __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ(has(kSsse3), __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(has(kPopcnt), __builtin_cpu_supports("popcnt") != 0);
    EXPECT_EQ(has(kBmi2), __builtin_cpu_supports("bmi2") != 0);
    EXPECT_EQ(has(kAvx2), __builtin_cpu_supports("avx2") != 0);
    const bool avx512 = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                        __builtin_cpu_supports("avx512vl") != 0;
    EXPECT_EQ(has(kAvx512), avx512);
    EXPECT_EQ(has(kAvx512Vbmi), avx512 && __builtin_cpu_supports("avx512vbmi") != 0);
    EXPECT_EQ(has(kAvx512Vbmi2), avx512 && __builtin_cpu_supports("avx512vbmi2") != 0);
    // The same answer again, now from what was kept.
    const Features first = ProcessorFeatures();
    EXPECT_EQ(ProcessorFeatures(), first);
}
#endif

}  // namespace
}  // namespace tamrix::contract
