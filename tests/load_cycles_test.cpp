// Load cycles: the shipped plug-ins and the well-behaved probe leave nothing behind over the default
// cycles; a probe that takes memory or a thread-local slot on every load fails, naming the counter.
#include "host/check/load_cycles.h"

#include <gtest/gtest.h>

#include <string>

#include "host/check/process_counters.h"
#include "probe_plugins.h"

namespace tamrix::test {
namespace {

using host::check::CheckLoadCycles;
using host::check::CheckResult;

TEST(LoadCycles, ShippedPluginsLeaveNothingBehind) {
    for (const ShippedPlugin& plugin : kShippedPlugins) {
        const CheckResult result = CheckLoadCycles(ShippedPluginFile(plugin.name));
        EXPECT_TRUE(result.passed) << plugin.name << ": " << result.detail;
    }
}

TEST(LoadCycles, AWellBehavedLibraryPasses) {
    const CheckResult result = CheckLoadCycles(FaultyPlugin("SharedResult"));
    EXPECT_TRUE(result.passed) << result.detail;
}

struct LoadLeak {
    std::string_view fault;
    std::string_view counter;  // the start of the words that name the counter that grew
};

TEST(LoadCycles, ALibraryThatKeepsSomethingOnEveryLoadFails) {
    constexpr LoadLeak kLeaks[] = {
        {"LeakPerLoad", "memory grew by "},
        {"SlotPerLoad", "thread-local slots in use grew by 299 "},
    };
    for (const LoadLeak& leak : kLeaks) {
        SCOPED_TRACE(leak.fault);
        const CheckResult result = CheckLoadCycles(FaultyPlugin(leak.fault));
        EXPECT_FALSE(result.passed);
        EXPECT_TRUE(result.detail.starts_with(leak.counter)) << result.detail;
    }
}

TEST(LoadCycles, ALibraryThatDoesNotLoadFailsAtTheFirstCycle) {
    const CheckResult result = CheckLoadCycles(FaultyPlugin("NotALibrary"));
    EXPECT_FALSE(result.passed);
    EXPECT_TRUE(result.detail.starts_with("load cycle 1: the library does not load")) << result.detail;
}

// The counters themselves: each sees what it counts taken and given back.
TEST(ProcessCounters, SeeMemoryTakenAndGivenBack) {
    using host::check::Counter;
    const auto memory = [] { return host::check::ReadProcessCounters()[static_cast<std::size_t>(Counter::Memory)]; };
    const std::int64_t before = memory();
    std::string block(4 << 20, 'x');
    EXPECT_GE(memory() - before, 4 << 20);
    block = std::string();
    block.shrink_to_fit();
    EXPECT_LT(memory() - before, 64 * 1024);
}

}  // namespace
}  // namespace tamrix::test
