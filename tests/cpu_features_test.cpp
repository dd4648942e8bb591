// The processor's features as the plug-ins ask for them, against the compiler's own run-time
// answers, which ask cpuid and the system's saved states by code of their own. A wrong "no" would
// only leave a faster form unused, and no output test would see it.
#include "contract/cpu_features.h"

#include <gtest/gtest.h>

namespace tamrix::contract {
namespace {

#if defined(__x86_64__) || defined(__i386__)
TEST(CpuFeatures, AgreeWithTheCompilersRunTime) {
    __builtin_cpu_init();
    EXPECT_EQ(HasSsse3(), __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(HasPopcnt(), __builtin_cpu_supports("popcnt") != 0);
    EXPECT_EQ(HasBmi2(), __builtin_cpu_supports("bmi2") != 0);
    EXPECT_EQ(HasAvx2(), __builtin_cpu_supports("avx2") != 0);
    const bool vbmi = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                      __builtin_cpu_supports("avx512vbmi") != 0;
    const bool vbmi2 = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                       __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512vbmi2") != 0;
    EXPECT_EQ(HasAvx512Vbmi(), vbmi);
    EXPECT_EQ(HasAvx512Vbmi2(), vbmi2);
    // The same answers again, now from what was kept.
    EXPECT_EQ(HasAvx512Vbmi(), vbmi);
    EXPECT_EQ(HasAvx512Vbmi2(), vbmi2);
}
#endif

}  // namespace
}  // namespace tamrix::contract
