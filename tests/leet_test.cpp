// The leet conversion with a fixed clock: worked cases, the counter's wrap and reseeding, the plain
// model on generated texts, and many threads converting at once.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "contract/result_buffer.h"
#include "leet/convert.h"
#include "leet/variant_counter.h"
#include "tests/oracles/case_table.h"
#include "tests/oracles/leet_model.h"

namespace tamrix::test {
namespace {

// Seconds since 1970 as a 64-bit count, from the standard clock rather than the C run-time's.
std::int64_t SecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The clock the library ships with gives the low 32 bits of the calendar time.
TEST(ShippedClock, ReadsTheCalendarTimeInThirtyTwoBits) {
    ASSERT_EQ(leet::Clock, &leet::ReadTime);
    // time() reads the kernel's coarse clock, which may still show the second before the one the
    // precise clock has just begun.
    const std::int64_t before = SecondsNow() - 1;
    const std::uint32_t read = leet::ReadTime();
    const std::int64_t after = SecondsNow();
    EXPECT_LE(static_cast<std::uint32_t>(read - static_cast<std::uint32_t>(before)),
              static_cast<std::uint32_t>(after - before));
}

std::uint32_t fixedTime = 100;
std::uint32_t FixedClock() {
    return fixedTime;
}

// Each test starts from a library as just loaded, with the clock reading `fixedTime`.
class Leet : public testing::Test {
protected:
    void SetUp() override {
        fixedTime = 100;
        leet::Clock = &FixedClock;
        leet::VariantCounter = 0;
    }
    void TearDown() override { leet::Clock = &leet::ReadTime; }

    static std::string Convert(const std::string& text) {
        char* block = leet::ConvertText(text.c_str());
        EXPECT_NE(block, nullptr);
        std::string out = block == nullptr ? std::string() : std::string(block);
        contract::ReleaseResultBuffer(block);
        return out;
    }
};

TEST_F(Leet, WorkedExampleContinuesAcrossCalls) {
    EXPECT_EQ(Convert("leet"), "l=Et");
    EXPECT_EQ(leet::VariantCounter.load(), 128u);
    EXPECT_EQ(Convert("Hi"), "h!");
    EXPECT_EQ(leet::VariantCounter.load(), 149u);
}

struct CounterCase {
    std::uint32_t before;
    std::string_view input;  // in the notation of the case tables
    std::string_view output;
    std::uint32_t after;
};

// The clock reads 100 throughout.
constexpr std::array kCounterCases{
    CounterCase{0, "\"a\"", "·a·", 121},  // quotation marks become blanks
    CounterCase{93, "0", "\\xA4", 107},   // 100 picks 0xA4 for the digit zero
    CounterCase{96, "O", "\\xA4", 110},   // index 3 of O and of o is 0xA4 ...
    CounterCase{96, "o", "\\xA4", 110},
    CounterCase{97, "O", "*", 111},  // ... but index 4 differs
    CounterCase{97, "o", "@", 111},
    CounterCase{93, "Ii", "1|", 114},                                                      // I has six variants, i four
    CounterCase{93, "\\x01·!\\x7F\\x80\\xA4\\xFF#", "\\x01·!\\x7F\\x80\\xA4\\xFF#", 156},  // unchanged, counted
    CounterCase{93, "∅", "∅", 100},                                                        // the NUL alone still steps
    CounterCase{0xFFFFFFF7u, "x", "*", 5},      // 0xFFFFFFFE: index 2 of three
    CounterCase{0xFFFFFFF7u, "0", "O", 5},      // 0xFFFFFFFE: index 4 of five
    CounterCase{0xFFFFFFF9u, "ab", "AB", 107},  // 'a' uses 0, 'b' reseeds to 100
    CounterCase{0xFFFFFFF2u, "a", "a", 0},      // the NUL uses 0: the next call reseeds
    CounterCase{0, "e", "e", 107},
};

TEST_F(Leet, CounterCases) {
    for (const CounterCase& c : kCounterCases) {
        SCOPED_TRACE(std::string(c.input));
        leet::VariantCounter = c.before;
        EXPECT_EQ(EncodeBytes(Convert(DecodeField(c.input))), EncodeBytes(DecodeField(c.output)));
        EXPECT_EQ(leet::VariantCounter.load(), c.after);
    }
}

TEST_F(Leet, ConvertCharStepsTheSameCounter) {
    leet::VariantCounter = 93;
    EXPECT_EQ(leet::ConvertChar('I'), '1');
    EXPECT_EQ(leet::ConvertChar('i'), '|');
    EXPECT_EQ(leet::VariantCounter.load(), 107u);
}

TEST_F(Leet, EveryByteKeepsItsPlaceAndTheTextItsLength) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string out = Convert(all);
    ASSERT_EQ(out.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto b = static_cast<unsigned char>(all[i]);
        const bool replaceable = b >= 34 && b <= 126;
        if (!replaceable) {
            EXPECT_EQ(out[i], all[i]) << "byte " << int(b);
        }
    }
    EXPECT_EQ(leet::VariantCounter.load(), 100u + 7u * 255u);
}

// Starting points that put the run's values across the 32-bit wrap and onto 0.
std::uint32_t InterestingCounter(std::mt19937& random) {
    std::uniform_int_distribution<std::uint32_t> any;
    std::uniform_int_distribution<std::uint32_t> near(0, 5000);
    switch (random() % 4) {
        case 0:
            return any(random);
        case 1:
            return 0;
        case 2:
            return 0u - near(random);  // wraps past 2^32
        default:
            return 0u - 7u * near(random);  // lands exactly on 0
    }
}

TEST_F(Leet, AgreesWithTheModelOnGeneratedTexts) {
    std::mt19937 random(1222);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> length(0, 3000);
    // Clocks whose seeds reach 0 again after 0, 1 or many steps.
    const std::array<std::uint32_t, 4> clocks{0, 0xFFFFFFF9u, 100, 1766400000u};
    for (int i = 0; i < 3000; ++i) {
        std::string text(static_cast<std::size_t>(length(random)), ' ');
        for (char& c : text) {
            c = static_cast<char>(byte(random));
        }
        LeetModel model{InterestingCounter(random), clocks[random() % clocks.size()]};
        fixedTime = model.clock;
        leet::VariantCounter = model.counter;
        const std::string expected = model.ConvertText(text);
        ASSERT_EQ(EncodeBytes(Convert(text)), EncodeBytes(expected)) << "case " << i;
        ASSERT_EQ(leet::VariantCounter.load(), model.counter) << "case " << i;
    }
}

// Long texts go through the 60-byte periods many times over, from every phase, and across the
// counter's wrap and reseeding.
TEST_F(Leet, AgreesWithTheModelOnLongTexts) {
    std::mt19937 random(60);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int i = 0; i < 24; ++i) {
        std::string text(std::size_t{60} * 1000 + random() % 120, ' ');
        for (char& c : text) {
            c = static_cast<char>(byte(random));
        }
        LeetModel model{i < 12 ? static_cast<std::uint32_t>(i * 7 + 1) : InterestingCounter(random), 1766400000u};
        fixedTime = model.clock;
        leet::VariantCounter = model.counter;
        const std::string expected = model.ConvertText(text);
        ASSERT_EQ(Convert(text), expected) << "case " << i;
        ASSERT_EQ(leet::VariantCounter.load(), model.counter) << "case " << i;
    }
}

// True when the output of a text of 'e's came from one unbroken run of counter values: "e3E=" has
// four variants, and each step of 7 moves the pick three places on.
bool IsOneUnbrokenRun(const std::string& out) {
    constexpr std::string_view kVariants = "e3E=";
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (kVariants.find(out[i]) != (kVariants.find(out[i - 1]) + 3) % 4) {
            return false;
        }
    }
    return !out.empty();
}

TEST_F(Leet, ConcurrentCallsLoseNoStep) {
    constexpr int kThreads = 16;
    constexpr int kCallsEach = 40;
    constexpr std::uint32_t kStart = 1;
    leet::VariantCounter = kStart;
    std::vector<std::vector<std::string>> outputs(kThreads);
    std::vector<std::string> texts;
    std::uint64_t steps = 0;
    std::mt19937 random(5);
    for (int t = 0; t < kThreads; ++t) {
        texts.push_back(std::string(5000 + random() % 95000, 'e'));
        for (int c = 0; c < kCallsEach; ++c) {
            steps += texts.back().size() + 1;
        }
    }
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int c = 0; c < kCallsEach; ++c) {
                char* block = leet::ConvertText(texts[t].c_str());
                outputs[t].emplace_back(block == nullptr ? "" : block);
                contract::ReleaseResultBuffer(block);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(leet::VariantCounter.load(), static_cast<std::uint32_t>(kStart + 7 * steps));
    for (int t = 0; t < kThreads; ++t) {
        for (const std::string& out : outputs[t]) {
            ASSERT_EQ(out.size(), texts[t].size());
            ASSERT_TRUE(IsOneUnbrokenRun(out)) << "a call's variants were not one unbroken run";
        }
    }
}

}  // namespace
}  // namespace tamrix::test
