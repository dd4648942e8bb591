// Each vector primitive of simd/ over the processor's instructions against its portable twin, on
// operands that put every byte value at every position and masks of every kind: where the processor
// has the instructions, the twins the kernels' algorithms are tested over (kernel_test.cpp) are
// shown to be the instructions themselves. Each set is a test of its own, which CTest reports as
// skipped where the processor lacks the set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "contract/cpu_features.h"
#include "contract/kernel_choice.h"
#include "simd/twin.h"
#include "tests/oracles/case_table.h"
#include "tests/simd/primitives.h"

namespace tamrix::test {
namespace {

using simd::Operands;
using simd::Result;

#if defined(__x86_64__) || defined(__i386__)
struct SetCase {
    const char* name;  // as the test is named
    const simd::NativeSet* native;
    std::size_t primitives;  // how many the native set has, so that none drops out unseen
    contract::Kernel level;  // whose instructions the set's file is compiled for
    std::size_t (*twinCount)() noexcept;
    const char* (*twinName)(std::size_t) noexcept;
    void (*twinRun)(std::size_t, const Operands&, Result&) noexcept;
};

template <class I>
constexpr SetCase SetOf(const char* name, const simd::NativeSet* native, std::size_t primitives,
                        contract::Kernel level) {
    using Table = simd::PrimitiveTable<I>;
    return {name, native, primitives, level, &Table::Count, &Table::Name, &Table::Run};
}

void PrintTo(const SetCase& set, std::ostream* out) {
    *out << set.name;
}

const SetCase kSets[] = {
    SetOf<tamrix::simd::Sse2Twin>("sse2", &simd::kSse2Set, 17, contract::Kernel::kSse2),
    SetOf<tamrix::simd::Avx2Twin>("avx2", &simd::kAvx2Set, 17, contract::Kernel::kAvx2),
    SetOf<tamrix::simd::Avx2Twin::Narrow>("avx2_narrow", &simd::kAvx2NarrowSet, 18, contract::Kernel::kAvx2),
    SetOf<tamrix::simd::Avx512Twin>("avx512", &simd::kAvx512Set, 31, contract::Kernel::kAvx512),
    SetOf<tamrix::simd::Avx512Twin::Half>("avx512_half", &simd::kAvx512HalfSet, 10, contract::Kernel::kAvx512),
};

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// For each round v of 256, byte p of each vector runs through every value as v does; then rounds in
// which the vectors agree everywhere or at every other byte, and random ones. The masks and numbers
// are all bits, none, alternate bits, single bits and mixed ones.
std::vector<Operands> OperandsOfEveryKind() {
    std::vector<Operands> all;
    const std::uint64_t masks[] = {0, ~std::uint64_t{0},      0x5555555555555555u, 0xAAAAAAAAAAAAAAAAu,
                                   1, std::uint64_t{1} << 63, 0x00000000FFFFFFFFu, 0x8000000000000001u};
    for (std::uint64_t v = 0; v < 256; ++v) {
        Operands in;
        for (std::size_t p = 0; p < 64; ++p) {
            in.a[p] = static_cast<std::uint8_t>(v + 97 * p);
            in.b[p] = static_cast<std::uint8_t>(3 * v + 31 * p + 7);
            in.c[p] = static_cast<std::uint8_t>(5 * v + 13 * p + 101);
        }
        in.k = v < std::size(masks) ? masks[v] : Mix(v);
        in.x = v % 3 == 0 ? v : Mix(v + 1000);
        in.y = v % 5 == 0 ? masks[v % std::size(masks)] : Mix(v + 2000);
        all.push_back(in);
        Operands same = in;
        same.b = same.a;
        all.push_back(same);
        for (std::size_t p = 0; p < 64; p += 2) {
            same.b[p] ^= static_cast<std::uint8_t>(1u << (v % 8));
        }
        all.push_back(same);
    }
    std::mt19937_64 random(512);
    for (int i = 0; i < 3000; ++i) {
        Operands in;
        for (std::size_t p = 0; p < 64; ++p) {
            in.a[p] = static_cast<std::uint8_t>(random());
            in.b[p] = static_cast<std::uint8_t>(random());
            in.c[p] = static_cast<std::uint8_t>(random());
        }
        in.k = random() & random();
        in.x = random();
        in.y = random() | random();
        all.push_back(in);
    }
    return all;
}

class SimdPrimitives : public testing::TestWithParam<SetCase> {};

TEST_P(SimdPrimitives, AgreeWithTheirTwins) {
    const SetCase& set = GetParam();
    const contract::Features needs = contract::NeedsOf(set.level);
    if ((contract::ProcessorFeatures() & needs) != needs) {
        GTEST_SKIP() << "the " << set.name
                     << " set does not run here: the processor lacks instructions it is compiled for";
    }
    std::map<std::string, std::size_t> twins;
    for (std::size_t i = 0; i < set.twinCount(); ++i) {
        twins[set.twinName(i)] = i;
    }
    const std::vector<Operands> operands = OperandsOfEveryKind();
    ASSERT_EQ(set.native->count(), set.primitives);
    for (std::size_t i = 0; i < set.native->count(); ++i) {
        const std::string name = set.native->primitiveName(i);
        SCOPED_TRACE(name);
        ASSERT_TRUE(twins.contains(name)) << "no twin";
        for (const Operands& in : operands) {
            Result native;
            Result twin;
            set.native->run(i, in, native);
            set.twinRun(twins[name], in, twin);
            ASSERT_EQ(native.bits, twin.bits) << "a " << EncodeBytes(std::string(in.a.begin(), in.a.end())) << ", k "
                                              << in.k << ", x " << in.x << ", y " << in.y;
            ASSERT_EQ(EncodeBytes(std::string(native.bytes.begin(), native.bytes.end())),
                      EncodeBytes(std::string(twin.bytes.begin(), twin.bytes.end())))
                << "a " << EncodeBytes(std::string(in.a.begin(), in.a.end())) << ", b "
                << EncodeBytes(std::string(in.b.begin(), in.b.end())) << ", k " << in.k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Primitives, SimdPrimitives, testing::ValuesIn(kSets),
                         [](const testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });
#endif

// The bit deposit and extract twins on cases worked by hand, since a processor without BMI2 has no
// instruction to hold them against.
TEST(SimdTwins, DepositAndExtractBits) {
    EXPECT_EQ(tamrix::simd::TwinDeposit(0b101, 0b11010), 0b10010u);
    EXPECT_EQ(tamrix::simd::TwinExtract(0b10010, 0b11010), 0b101u);
    EXPECT_EQ(tamrix::simd::TwinDeposit(~std::uint64_t{0}, 0xF0F0), 0xF0F0u);
    EXPECT_EQ(tamrix::simd::TwinExtract(~std::uint64_t{0}, std::uint64_t{1} << 63), 1u);
    EXPECT_EQ(tamrix::simd::TwinDeposit(1, std::uint64_t{1} << 63), std::uint64_t{1} << 63);
    EXPECT_EQ(tamrix::simd::TwinDeposit(0, ~std::uint64_t{0}), 0u);
}

}  // namespace
}  // namespace tamrix::test
