// The check that the fuzz target and the hostile-input tests hold the leet plug-in's outputs to,
// held itself against the plain model: it accepts every run of calls the rules make, across the
// counter's 32-bit wrap and its reseeding, and refuses a run with one step lost.
#include "tests/oracles/leet_output_check.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "tests/oracles/leet_model.h"

namespace tamrix::test {
namespace {

// Bytes with many look-alikes between them, so that a few of them fix the counter's phase.
std::string TellingText(std::mt19937& random, std::size_t length) {
    constexpr std::string_view kBytes = "I0cxoTh\"a?";
    std::string text(length, ' ');
    for (char& c : text) {
        c = kBytes[random() % kBytes.size()];
    }
    return text;
}

TEST(LeetOutputCheck, AcceptsTheModelAcrossWrapsAndReseeds) {
    std::mt19937 random(32);
    // Starting points just below the wrap, two of them landing on exactly 0, and clocks as they
    // read, far below 2^32.
    const std::array<std::uint32_t, 4> starts{0xFFFFFF00u, 0u - 7u * 40u, 0u - 7u * 3u, 123456789u};
    const std::array<std::uint32_t, 2> clocks{100, 1766400000u};
    for (const std::uint32_t start : starts) {
        for (const std::uint32_t clock : clocks) {
            LeetModel model{start, clock};
            LeetOutputCheck check;
            for (int call = 0; call < 40; ++call) {
                const std::string text = TellingText(random, random() % 20);
                const std::string output = model.ConvertText(text);
                ASSERT_EQ(check.Check(text, output), "") << "start " << start << ", clock " << clock;
            }
            EXPECT_TRUE(check.WrapsPlausible());
        }
    }
}

TEST(LeetOutputCheck, RefusesALostStep) {
    std::mt19937 random(7);
    const std::string text = TellingText(random, 200);
    LeetModel model{1000, 100};
    std::string output = model.ConvertText(text.substr(0, 100));
    model.ConvertChar('\0');  // a step the plug-in should not have taken
    output += model.ConvertText(text.substr(100));
    LeetOutputCheck check;
    EXPECT_NE(check.Check(text, output), "");
}

TEST(LeetOutputCheck, RefusesAStepLostBetweenCalls) {
    std::mt19937 random(8);
    LeetModel model{1000, 100};
    LeetOutputCheck check;
    const std::string first = TellingText(random, 100);
    ASSERT_EQ(check.Check(first, model.ConvertText(first)), "");
    model.ConvertChar('\0');
    const std::string second = TellingText(random, 100);
    EXPECT_NE(check.Check(second, model.ConvertText(second)), "");
}

TEST(LeetOutputCheck, RefusesAnotherLengthOrAChangedByteWithoutLookAlikes) {
    EXPECT_NE(LeetOutputCheck().Check("abc", "ab"), "");
    EXPECT_NE(LeetOutputCheck().Check("a#b", "a$b"), "");
}

}  // namespace
}  // namespace tamrix::test
