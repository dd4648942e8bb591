// The allocation watch and the two checks built on it: a refused allocation, and blocks kept over
// many calls. The shipped plug-ins and the well-behaved probe pass both; each probe that meets a
// refusal badly, or keeps a block a call, fails its check.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "contract/sanitizers.h"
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
    // Declared before the watch, so destroyed after it: the library stays open for as long as
    // something watches its heap calls.
    std::unique_ptr<host::PluginLibrary> plugin;
    std::unique_ptr<AllocationWatch> watch;
};

// Attaches the watch only once the library is open, so a set `watch` implies a set `plugin`. A
// failure of either step is recorded here without ending the test, which is why callers assert on
// `watch` before they use the pair.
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

struct Counted {
    std::filesystem::path file;
    std::uint64_t allocations;  // that a call on a short text makes
    std::uint64_t refused;      // the one whose refusal fails the call
};

// Whichever C run-time a plug-in allocates through: ours (msvcrt on Windows), the Universal C
// run-time's ucrtbase, or KERNEL32's heap, as a run-time linked into the plug-in uses it.
TEST(AllocationWatch, CountsAndRefusesThePluginsAllocationsOnEveryRunTime) {
    const Counted kPlugins[] = {
        // The block, the notes and the block's fit to the result; the block, refused, is taken
        // again with less room, the notes are not.
        {ShippedPluginFile("SQL"), 3, 2},
        {FaultyPlugin("Ucrt"), 1, 1},
        {FaultyPlugin("UcrtApiSet"), 1, 1},
        {FaultyPlugin("KernelHeap"), 1, 1},
    };
    for (const Counted& counted : kPlugins) {
        SCOPED_TRACE(counted.file.filename().string());
        const Watched watched = Watch(counted.file);
        ASSERT_TRUE(watched.watch);
        watched.watch->Start();
        char* result = watched.plugin->Process(" select a from b");
        watched.watch->Stop();
        EXPECT_EQ(watched.watch->Allocations(), counted.allocations);
        EXPECT_EQ(watched.watch->LiveBlocks(), 1);
        EXPECT_GT(watched.watch->LiveBytes(), 0);
        watched.watch->Start();
        watched.plugin->Free(result);
        watched.watch->Stop();
        EXPECT_EQ(watched.watch->LiveBlocks(), -1);
        watched.watch->Start(counted.refused);
        EXPECT_EQ(watched.plugin->Process(" select a from b"), nullptr);
        watched.watch->Stop();
        EXPECT_TRUE(watched.watch->Refused());
    }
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
    // A part of the check's detail, looked for with find, so other text may stand around it.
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

TEST(AllocationFailure, RefusesEveryAllocationOrTheFirstAndASpreadToTheLast) {
    struct Case {
        std::uint64_t count;
        std::uint64_t affordable;
        std::size_t tried;
        std::uint64_t first;  // the ks 1 to `first` are all tried
    };
    constexpr Case kCases[] = {
        {3, 100, 3, 3}, {1096, 1096, 1096, 1096}, {1096, 100, 100, 50}, {5, 1, 2, 1}, {0, 9, 0, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.count) + " allocations, " + std::to_string(c.affordable) + " refusals");
        const std::vector<std::uint64_t> ks = host::check::RefusalsToTry(c.count, c.affordable);
        EXPECT_EQ(ks.size(), c.tried);
        for (std::uint64_t k = 1; k <= c.first && k <= ks.size(); ++k) {
            EXPECT_EQ(ks[k - 1], k);
        }
        for (std::size_t i = 1; i < ks.size(); ++i) {
            EXPECT_LT(ks[i - 1], ks[i]);
        }
        if (c.count != 0) {
            EXPECT_EQ(ks.back(), c.count) << "the last allocation is always refused";
        }
    }
}

// A plug-in that tests only its first 300 allocations crashes when a later one is refused, which
// a check with no time left still reaches: its last allocation is its result's, which it does
// test, so it takes the one halfway.
TEST(AllocationFailureDeathTest, ACheckShortOfTimeStillRefusesTheLastAllocations) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Watched watched = Watch(FaultyPlugin("ChecksFirst300"));
    ASSERT_TRUE(watched.watch);
    const auto soon = std::chrono::steady_clock::now();
    EXPECT_DEATH(
        {
            host::check::EndQuietlyOnCrash();
            host::check::CheckAllocationFailure(*watched.plugin, *watched.watch, soon);
        },
        "");
}

TEST(AllocationFailureDeathTest, AnUncheckedAllocationCrashes) {
    // This style runs the test program anew for the child, which goes through this test from its
    // top and so opens and watches the probe itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Watched watched = Watch(FaultyPlugin("UncheckedAllocation"));
    ASSERT_TRUE(watched.watch);
    // The block runs only in the child. Should the check return instead of crashing, the child
    // reports that it survived and the expectation fails. The empty pattern accepts whatever the
    // child wrote to stderr.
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
        const CheckResult result = host::check::CheckLeaks(*watched.plugin, watched.watch.get());
        EXPECT_TRUE(result.passed) << result.detail;
    }
}

struct Kept {
    std::string_view fault;
    std::string_view reason;  // the start of the failure's detail
};

// Whatever a call keeps, a block the watch sees, memory it maps or a block its run-time allocates
// inside itself, shows by the first count, after 100 pairs.
TEST(Leaks, APluginThatKeepsSomethingEveryCallFails) {
    constexpr Kept kKept[] = {
        {"LeakPerCall", "100 blocks of "},
        {"LeakOnLongText", "12 blocks of "},
        {"MapsPerCall", "the process has committed 6553600 bytes more after 100 ProcessBuffer + FreeBuffer pairs"},
#if defined(_WIN32) || defined(TAMRIX_ADDRESS_SANITIZER)
        {"KeepsStrdup", "the process's heaps hold "},
#else
        {"KeepsStrdup", "100 blocks of "},
#endif
    };
    for (const Kept& kept : kKept) {
        SCOPED_TRACE(kept.fault);
        const Watched watched = Watch(FaultyPlugin(kept.fault));
        ASSERT_TRUE(watched.watch);
        const CheckResult result = host::check::CheckLeaks(*watched.plugin, watched.watch.get());
        EXPECT_FALSE(result.passed);
        EXPECT_TRUE(result.detail.starts_with(kept.reason)) << result.detail;
        EXPECT_NE(result.detail.find(" bytes a call"), std::string::npos) << result.detail;
    }
}

#if !defined(_WIN32)
// A program started without the allocation library starts itself again with it, as a check's child
// does: this test runs the next one in a program of its own, with nothing preloaded.
constexpr char kRestartChild[] = "TAMRIX_TEST_RESTART_CHILD";
constexpr char kRestarted[] = "running with the allocation library";

TEST(AllocationShimRestart, StartsTheProgramAgainWithTheLibrary) {
    // Copied into a string because the pointer from getenv need not stay valid once the variable
    // is removed.
    const std::string preload = std::getenv("LD_PRELOAD") != nullptr ? std::getenv("LD_PRELOAD") : "";
    unsetenv("LD_PRELOAD");
    setenv(kRestartChild, "1", 1);
    const std::filesystem::path out = OwnTempPath("tamrix-restart-test.out");
    std::string error;
    const auto end = host::RunProcess(host::ExecutablePath(), {"--gtest_filter=AllocationShimRestart.InTheChild"},
                                      {"", out, ""}, error);
    // The environment is put back before the first assertion, which would leave the function on
    // failure and let the changes reach later tests.
    unsetenv(kRestartChild);
    setenv("LD_PRELOAD", preload.c_str(), 1);
    ASSERT_TRUE(end) << error;
    std::stringstream said;
    said << std::ifstream(out).rdbuf();
    std::filesystem::remove(out);
    EXPECT_TRUE(end->Exited(0)) << end->Describe() << "\n" << said.str();
    // The exit code is not enough: a skipped test also ends with 0, so the line that the child
    // prints after its restart has to be there too.
    EXPECT_NE(said.str().find(kRestarted), std::string::npos) << said.str();
}

// Goes through twice in the child: first without the library, up to the restart, then from the top
// with it loaded. In an ordinary run the marker variable is unset and the test is skipped.
TEST(AllocationShimRestart, InTheChild) {
    if (std::getenv(kRestartChild) == nullptr) {
        GTEST_SKIP() << "run by StartsTheProgramAgainWithTheLibrary";
    }
    if (!host::check::AllocationShimLoaded()) {
        std::string error;
        host::check::RestartWithAllocationShim(error);
        // Reached only when the restart did not take place, as a successful one does not come back
        // here.
        FAIL() << "still here: " << error;
    }
    std::puts(kRestarted);
    const Watched watched = Watch(ShippedPluginFile("SQL"));
    EXPECT_TRUE(watched.watch);
}
#endif

}  // namespace
}  // namespace tamrix::test
