// Load cycles: the shipped plug-ins and the well-behaved probe leave nothing behind over the default
// cycles; a probe that takes memory or a thread-local slot on every load fails, naming the counter.
// The counters are each seen to count what they stand for.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "host/check/load_cycles.h"
#include "host/plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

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
    const CheckResult result = CheckLoadCycles(FaultyPlugin("Good"));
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

TEST(LoadCycles, ALibraryThatThisProcessHoldsIsNoSubject) {
    std::string error;
    const auto held = host::PluginLibrary::Open(FaultyPlugin("LeakPerLoad"), error);
    ASSERT_NE(held, nullptr) << error;
    const CheckResult result = CheckLoadCycles(FaultyPlugin("LeakPerLoad"));
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.detail, "the library is loaded in this process already, so no cycle would unload it");
}

// The counters themselves: each sees one of what it counts taken, and given back.
using host::check::Counter;

std::int64_t Read(Counter counter) {
    return host::check::ReadProcessCounters()[static_cast<std::size_t>(counter)];
}

TEST(ProcessCounters, SeeMemoryTakenAndGivenBack) {
    const std::int64_t before = Read(Counter::Memory);
    std::string block(4 << 20, 'x');
    EXPECT_GE(Read(Counter::Memory) - before, 4 << 20);
    block = std::string();
    block.shrink_to_fit();
    EXPECT_LT(Read(Counter::Memory) - before, 64 * 1024);
}

TEST(ProcessCounters, SeeAThreadLocalSlotTakenAndGivenBack) {
    const std::int64_t before = Read(Counter::ThreadLocalSlots);
#if defined(_WIN32)
    const DWORD slot = TlsAlloc();
    EXPECT_EQ(Read(Counter::ThreadLocalSlots), before + 1);
    TlsFree(slot);
#else
    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key, nullptr), 0);
    EXPECT_EQ(Read(Counter::ThreadLocalSlots), before + 1);
    pthread_key_delete(key);
#endif
    EXPECT_EQ(Read(Counter::ThreadLocalSlots), before);
}

TEST(ProcessCounters, SeeAThreadStartedAndEnded) {
    const std::int64_t before = Read(Counter::Threads);
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread([&] {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return done; });
    });
    EXPECT_EQ(Read(Counter::Threads), before + 1);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    wake.notify_one();
    thread.join();
    EXPECT_EQ(Read(Counter::Threads), before);
}

TEST(ProcessCounters, SeeAHandleOpenedAndClosed) {
    const std::int64_t before = Read(Counter::Handles);
    std::FILE* file = std::fopen(ShippedPluginFile("SQL").string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Read(Counter::Handles), before + 1);
    std::fclose(file);
    EXPECT_EQ(Read(Counter::Handles), before);
}

}  // namespace
}  // namespace tamrix::test
