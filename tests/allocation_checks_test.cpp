// The allocation watch and the two checks built on it: a refused allocation, and blocks kept over
// many calls. The shipped plug-ins and the well-behaved probe pass both; each probe that meets a
// refusal badly, or keeps a block a call, fails its check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/check/allocation_failure.h"
#include "host/check/allocation_watch.h"
#include "host/check/child.h"
#include "host/check/leaks.h"
#include "host/plugin_locator.h"
#include "host/subprocess.h"
#include "probe_plugins.h"

namespace tamrix::test {
namespace {

using host::check::AllocationWatch;
using host::check::CheckResult;

// A plug-in opened with the watch on its heap calls.
struct Watched {
    std::unique_ptr<host::PluginLibrary> plugin;
    std::unique_ptr<AllocationWatch> watch;
};

Watched Watch(const std::filesystem::path& file) {
    std::string error;
    Watched watched;
    watched.plugin = host::PluginLibrary::Open(file, error);
    if (watched.plugin) {
        watched.watch = AllocationWatch::Attach(file, error);
    }
    EXPECT_TRUE(watched.plugin && watched.watch) << error;
    return watched;
}

TEST(AllocationWatch, CountsAndRefusesThePluginsAllocations) {
    const Watched sql = Watch(ShippedPluginFile("SQL"));
    ASSERT_TRUE(sql.watch);
    sql.watch->Start();
    char* result = sql.plugin->Process(" select a from b");
    sql.watch->Stop();
    EXPECT_EQ(sql.watch->Allocations(), 3u);  // the block, the notes and the block's fit to the result
    EXPECT_EQ(sql.watch->LiveBlocks(), 1);
    EXPECT_GT(sql.watch->LiveBytes(), 0);
    sql.watch->Start();
    sql.plugin->Free(result);
    sql.watch->Stop();
    EXPECT_EQ(sql.watch->LiveBlocks(), -1);
    // The notes: the block, refused, is taken again with less room.
    sql.watch->Start(2);
    EXPECT_EQ(sql.plugin->Process(" select a from b"), nullptr);
    sql.watch->Stop();
    EXPECT_TRUE(sql.watch->Refused());
}

TEST(AllocationFailure, ShippedPluginsAndTheWellBehavedProbePass) {
    for (const auto& file : {ShippedPluginFile("SQL"), ShippedPluginFile("Vornish"), FaultyPlugin("Good")}) {
        SCOPED_TRACE(file.filename().string());
        const Watched watched = Watch(file);
        ASSERT_TRUE(watched.watch);
        const CheckResult result = host::check::CheckAllocationFailure(*watched.plugin, *watched.watch);
        EXPECT_TRUE(result.passed) << result.detail;
    }
}

struct BadRefusal {
    std::string_view fault;
    std::string_view reason;
};

TEST(AllocationFailure, FailsAPluginThatMeetsARefusalBadly) {
    constexpr BadRefusal kBad[] = {
        {"StuckAfterRefusal", "allocation 1 of 1 refused: the next call, with the heap willing again, gave NULL"},
        {"ShortOnRefusal", "allocation 1 of 1 refused: ProcessBuffer gave a wrong result instead of NULL"},
    };
    for (const BadRefusal& bad : kBad) {
        SCOPED_TRACE(bad.fault);
        const Watched watched = Watch(FaultyPlugin(bad.fault));
        ASSERT_TRUE(watched.watch);
        const CheckResult result = host::check::CheckAllocationFailure(*watched.plugin, *watched.watch);
        EXPECT_FALSE(result.passed);
        EXPECT_NE(result.detail.find(bad.reason), std::string::npos) << result.detail;
    }
}

TEST(AllocationFailureDeathTest, AnUncheckedAllocationCrashes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Watched watched = Watch(FaultyPlugin("UncheckedAllocation"));
    ASSERT_TRUE(watched.watch);
    EXPECT_DEATH(
        {
            host::check::EndQuietlyOnCrash();
            host::check::CheckAllocationFailure(*watched.plugin, *watched.watch);
        },
        "");
}

TEST(Leaks, ShippedPluginsAndTheWellBehavedProbeKeepNothing) {
    for (const auto& file : {ShippedPluginFile("SQL"), ShippedPluginFile("Vornish"), FaultyPlugin("Good")}) {
        SCOPED_TRACE(file.filename().string());
        const Watched watched = Watch(file);
        ASSERT_TRUE(watched.watch);
        const CheckResult result = host::check::CheckLeaks(*watched.plugin, *watched.watch);
        EXPECT_TRUE(result.passed) << result.detail;
    }
}

TEST(Leaks, APluginThatKeepsABlockEveryCallFails) {
    const Watched watched = Watch(FaultyPlugin("LeakPerCall"));
    ASSERT_TRUE(watched.watch);
    const CheckResult result = host::check::CheckLeaks(*watched.plugin, *watched.watch);
    EXPECT_FALSE(result.passed);
    EXPECT_TRUE(result.detail.starts_with("1000 blocks of ")) << result.detail;
    EXPECT_NE(result.detail.find(" bytes a call"), std::string::npos) << result.detail;
}

#if !defined(_WIN32)
// A program started without the allocation library starts itself again with it, as a check's child
// does: this test runs the next one in a program of its own, with nothing preloaded.
constexpr char kRestartChild[] = "TAMRIX_TEST_RESTART_CHILD";
constexpr char kRestarted[] = "running with the allocation library";

TEST(AllocationShimRestart, StartsTheProgramAgainWithTheLibrary) {
    const std::string preload = std::getenv("LD_PRELOAD") != nullptr ? std::getenv("LD_PRELOAD") : "";
    unsetenv("LD_PRELOAD");
    setenv(kRestartChild, "1", 1);
    const std::filesystem::path out = OwnTempPath("tamrix-restart-test.out");
    std::string error;
    const auto end = host::RunProcess(host::ExecutablePath(), {"--gtest_filter=AllocationShimRestart.InTheChild"},
                                      {"", out, ""}, error);
    unsetenv(kRestartChild);
    setenv("LD_PRELOAD", preload.c_str(), 1);
    ASSERT_TRUE(end) << error;
    std::stringstream said;
    said << std::ifstream(out).rdbuf();
    std::filesystem::remove(out);
    EXPECT_TRUE(end->Exited(0)) << end->Describe() << "\n" << said.str();
    EXPECT_NE(said.str().find(kRestarted), std::string::npos) << said.str();
}

TEST(AllocationShimRestart, InTheChild) {
    if (std::getenv(kRestartChild) == nullptr) {
        GTEST_SKIP() << "run by StartsTheProgramAgainWithTheLibrary";
    }
    if (!host::check::AllocationShimLoaded()) {
        std::string error;
        host::check::RestartWithAllocationShim(error);
        FAIL() << "still here: " << error;
    }
    std::puts(kRestarted);
    const Watched watched = Watch(ShippedPluginFile("SQL"));
    EXPECT_TRUE(watched.watch);
}
#endif

}  // namespace
}  // namespace tamrix::test
