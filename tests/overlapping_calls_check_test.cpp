// Overlapping calls: the shipped plug-ins and the well-behaved probe give, from eight threads at
// once, what they give one call at a time; a probe that works in one static scratch block mixes the
// texts of calls that overlap, and one that hands out a static block sees its results change.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "host/check/overlapping_calls.h"
#include "probe_plugins.h"

namespace tamrix::test {
namespace {

using host::check::CheckOverlappingCalls;
using host::check::CheckResult;

TEST(OverlappingCalls, ShippedPluginsAndTheWellBehavedProbePass) {
    const std::filesystem::path files[] = {ShippedPluginFile("SQL"), ShippedPluginFile("Vornish"),
                                           FaultyPlugin("Good")};
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const auto plugin = OpenLibrary(file);
        ASSERT_NE(plugin, nullptr);
        const CheckResult result = CheckOverlappingCalls(*plugin);
        EXPECT_TRUE(result.passed) << result.detail;
    }
}

TEST(OverlappingCalls, SayWhatTheyHeldThePluginTo) {
    const auto sql = OpenLibrary(ShippedPluginFile("SQL"));
    const auto leet = OpenLibrary(ShippedPluginFile("Vornish"));
    ASSERT_TRUE(sql && leet);
    EXPECT_NE(CheckOverlappingCalls(*sql).detail.find("equal to the serial results"), std::string::npos);
    EXPECT_NE(CheckOverlappingCalls(*leet).detail.find("of the serial lengths"), std::string::npos);
}

// One thread's calls never overlap: a check that saw no two calls at once has shown nothing.
TEST(OverlappingCalls, FailWhenNoCallsOverlapped) {
    const auto plugin = OpenLibrary(FaultyPlugin("SharedScratch"));
    ASSERT_NE(plugin, nullptr);
    const CheckResult result = CheckOverlappingCalls(*plugin, {.threads = 1, .callsPerThread = 8});
    EXPECT_FALSE(result.passed);
    EXPECT_NE(result.detail.find("0 of 32 calls on 1 thread began while another ran"), std::string::npos)
        << result.detail;
    // With no time left for another round, the first is all there is.
    const CheckResult once = CheckOverlappingCalls(
        *plugin, {.threads = 1, .callsPerThread = 8, .callAgainUntil = std::chrono::steady_clock::now()});
    EXPECT_NE(once.detail.find("0 of 8 calls"), std::string::npos) << once.detail;
}

struct Mixing {
    std::string_view fault;
    std::string_view reason;
};

TEST(OverlappingCalls, FailWhenCallsShareState) {
    constexpr Mixing kMixing[] = {
        {"SharedScratch", "calls that overlap mix"},
        {"SharedResult", " "},  // either another result or one that changed: both are right
    };
    for (const Mixing& mixing : kMixing) {
        SCOPED_TRACE(mixing.fault);
        const auto plugin = OpenLibrary(FaultyPlugin(mixing.fault));
        ASSERT_NE(plugin, nullptr);
        const CheckResult result = CheckOverlappingCalls(*plugin);
        EXPECT_FALSE(result.passed);
        EXPECT_NE(result.detail.find(mixing.reason), std::string::npos) << result.detail;
    }
}

}  // namespace
}  // namespace tamrix::test
