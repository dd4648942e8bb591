// Load cycles: the shipped plug-ins and the well-behaved probe leave nothing behind over the default
// cycles; a probe that takes memory or a thread-local slot on every load fails, naming the figure.
#include <gtest/gtest.h>

#include <string>

#include "host/check/load_cycles.h"
#include "host/plugin_library.h"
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
    const CheckResult result = CheckLoadCycles(FaultyPlugin("Good"));
    EXPECT_TRUE(result.passed) << result.detail;
}

struct LoadLeak {
    std::string_view fault;
    std::string_view figure;  // the words that name the figure that grew
};

TEST(LoadCycles, ALibraryThatKeepsSomethingOnEveryLoadFails) {
    constexpr LoadLeak kLeaks[] = {
        {"LeakPerLoad", "heap bytes grew by "},
#if defined(_WIN32)
        {"SlotPerLoad", "free TLS slots fell by 299 "},
#else
        {"SlotPerLoad", "free pthread keys fell by 299 "},
#endif
    };
    for (const LoadLeak& leak : kLeaks) {
        SCOPED_TRACE(leak.fault);
        const CheckResult result = CheckLoadCycles(FaultyPlugin(leak.fault));
        EXPECT_FALSE(result.passed);
        EXPECT_NE(result.detail.find(leak.figure), std::string::npos) << result.detail;
    }
}

TEST(LoadCycles, ALibraryThatDoesNotLoadFailsAtTheFirstCycle) {
    const CheckResult result = CheckLoadCycles(FaultyPlugin("NotALibrary"));
    EXPECT_FALSE(result.passed);
    EXPECT_TRUE(result.detail.starts_with("load cycle 1: the library does not load")) << result.detail;
}

TEST(LoadCycles, ALibraryThatThisProcessHoldsIsNoSubject) {
    std::string error;
    const auto held = host::PluginLibrary::Open(FaultyPlugin("LeakPerLoad"), error);
    ASSERT_NE(held, nullptr) << error;
    const CheckResult result = CheckLoadCycles(FaultyPlugin("LeakPerLoad"));
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.detail, "the library is loaded in this process already, so no cycle would unload it");
}

}  // namespace
}  // namespace tamrix::test
