// Allocation failure, as the host sees it: whichever allocation fails, the call gives null, keeps
// nothing, and the next call works. The fault-injection builds of the plug-ins count every
// allocation they make and fail the one asked for; under AddressSanitizer the heap's own hooks
// confirm that no allocation goes around that count and that a failed call leaves no block behind.
// Then the real plug-ins with the address space capped in a child process.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contract/sanitizers.h"
#include "host/plugin_locator.h"
#include "host/shared_library.h"
#include "loaded_plugin.h"
#include "tests/fault_injection/fault_injection.h"
#include "tests/oracles/leet_output_check.h"

#if defined(TAMRIX_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#endif

namespace tamrix::test {
namespace {

// A fault-injection build, loaded through its exports like the real plug-in; its controls are
// found through one more reference to the same loaded library.
class FaultPlugin {
public:
    explicit FaultPlugin(const std::string& name) {
        std::string error;
        library_ = host::OpenPlugin(name + "Faults", {host::ExecutableDirectory() / "fault-injection"}, error);
        controls_ = library_ == nullptr ? nullptr : host::SharedLibrary::Load(library_->Path(), error);
        if (controls_ != nullptr) {
            fail_ = reinterpret_cast<TamrixFailAllocationFn>(controls_->Find("FailAllocation"));
            count_ = reinterpret_cast<TamrixCountAllocationsFn>(controls_->Find("CountAllocations"));
            live_ = reinterpret_cast<TamrixCountLiveBlocksFn>(controls_->Find("CountLiveBlocks"));
        }
    }
    bool Loaded() const { return library_ != nullptr && fail_ != nullptr && count_ != nullptr && live_ != nullptr; }

    char* Process(const std::string& text) const { return library_->Process(text.c_str()); }
    void Free(char* result) const { library_->Free(result); }
    void FailAllocation(std::uint64_t nth) const { fail_(nth); }
    std::uint64_t Allocations() const { return count_(); }
    std::int64_t LiveBlocks() const { return live_(); }

private:
    std::unique_ptr<host::PluginLibrary> library_;
    std::unique_ptr<host::SharedLibrary> controls_;
    TamrixFailAllocationFn fail_ = nullptr;
    TamrixCountAllocationsFn count_ = nullptr;
    TamrixCountLiveBlocksFn live_ = nullptr;
};

// Under AddressSanitizer: every heap block taken and given back in this process while watching.
class HeapWatch {
public:
    static void Start() {
#if defined(TAMRIX_ADDRESS_SANITIZER)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnTake, &OnGive) != 0;
        (void)installed;
        taken_ = 0;
        held_ = 0;
        watching_ = true;
#endif
    }
    static void Stop() {
        watching_ = false;
    }
    static constexpr bool kActive =
#if defined(TAMRIX_ADDRESS_SANITIZER)
        true;
#else
        false;
#endif
    static std::size_t Taken() {
        return taken_;
    }
    static std::size_t Held() {
        return held_;
    }

private:
    // The hooks may not allocate: the blocks are kept in a fixed table.
    static void OnTake(const volatile void* block, std::size_t) {
        if (watching_) {
            ++taken_;
            if (held_ < kMostHeld) {
                blocks_[held_++] = block;
            }
        }
    }
    static void OnGive(const volatile void* block) {
        for (std::size_t i = 0; watching_ && i < held_; ++i) {
            if (blocks_[i] == block) {
                blocks_[i] = blocks_[--held_];
                return;
            }
        }
    }
    static constexpr std::size_t kMostHeld = 256;
    static inline bool watching_ = false;
    static inline std::size_t taken_ = 0;
    static inline std::size_t held_ = 0;
    static inline const volatile void* blocks_[kMostHeld] = {};
};

using Verify = std::function<void(const std::string& text, const char* result)>;

// Counts the allocations that `text` takes, then fails each of them in turn.
void ExpectEveryFailureClean(const FaultPlugin& plugin, const std::string& text, const Verify& verify) {
    SCOPED_TRACE(std::to_string(text.size()) + "-byte text " + text.substr(0, 60));
    plugin.FailAllocation(0);
    HeapWatch::Start();
    char* result = plugin.Process(text);
    HeapWatch::Stop();
    const std::uint64_t needed = plugin.Allocations();
    ASSERT_NE(result, nullptr);
    verify(text, result);
    EXPECT_EQ(plugin.LiveBlocks(), 1) << "only the result is held";
    if (HeapWatch::kActive) {
        EXPECT_EQ(HeapWatch::Taken(), needed) << "allocations that go around the plug-in's counted heap";
    }
    plugin.Free(result);
    ASSERT_GE(needed, 1u);

    for (std::uint64_t nth = 1; nth <= needed; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(needed) + " fails");
        plugin.FailAllocation(nth);
        HeapWatch::Start();
        result = plugin.Process(text);
        // Null, or the right result where the refusal cost only room (a smaller block to grow in,
        // or one that could not be made to fit the result).
        if (result != nullptr) {
            verify(text, result);
        }
        plugin.Free(result);
        HeapWatch::Stop();
        EXPECT_EQ(plugin.LiveBlocks(), 0) << "blocks left behind by the failed call";
        if (HeapWatch::kActive) {
            EXPECT_EQ(HeapWatch::Held(), 0u) << "heap blocks left behind by the failed call";
        }
        result = plugin.Process(text);
        ASSERT_NE(result, nullptr) << "the call after the failed one";
        verify(text, result);
        plugin.Free(result);
    }
    plugin.FailAllocation(0);
#if defined(TAMRIX_ADDRESS_SANITIZER)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks";
#endif
}

std::vector<std::string> SqlTexts() {
    std::string ladder(2000, ' ');  // a result 200 times as long as the text
    for (int i = 0; i < 300; ++i) {
        ladder += "on ";
    }
    return {
        "",
        "x",
        " select a, b from t where x = 1;\r\n",
        "\t\t    \t    select a from t inner join u on t.k = u.k",  // an indent too long to keep in place
        std::string(100000, 'x') + " select\r\n\r\n from" + std::string(5000, ' '),
        ladder,
    };
}

TEST(AllocationFailure, EverySqlAllocation) {
    const FaultPlugin plugin("SQL");
    const host::PluginLibrary* real = LoadedPlugin("SQL");
    ASSERT_TRUE(plugin.Loaded());
    ASSERT_NE(real, nullptr);
    for (const std::string& text : SqlTexts()) {
        const auto expected = RunPlugin(*real, text).value_or("<null result>");
        ExpectEveryFailureClean(plugin, text, [&](const std::string&, const char* result) {
            EXPECT_TRUE(result == expected) << "differs from the real plug-in";
        });
    }
}

TEST(AllocationFailure, EveryLeetAllocation) {
    const FaultPlugin plugin("Vornish");
    ASSERT_TRUE(plugin.Loaded());
    // Only this test calls this library, so one check follows its counter through every call,
    // failed ones included: a failed call must leave the counter where it was.
    LeetOutputCheck check;
    for (const std::string& text : {std::string(), std::string("leet"), std::string(1u << 20, 'e')}) {
        ExpectEveryFailureClean(plugin, text, [&](const std::string& input, const char* result) {
            EXPECT_EQ(check.Check(input, result), "");
        });
    }
    EXPECT_TRUE(check.WrapsPlausible());
}

// "e3E=" has four variants and a step of 7 moves the pick three places on, so the pick for a lone e
// gives the counter mod 4. A call on "e" steps twice (the e and the NUL); a call on "ee" that
// stepped although it failed would add three steps more.
TEST(AllocationFailure, FailedLeetCallLeavesTheCounter) {
    const FaultPlugin plugin("Vornish");
    ASSERT_TRUE(plugin.Loaded());
    const auto pick = [&] {
        char* result = plugin.Process("e");
        const std::size_t index = result == nullptr ? 4 : std::string_view("e3E=").find(result[0]);
        plugin.Free(result);
        return index;
    };
    const std::size_t before = pick();
    plugin.FailAllocation(1);
    EXPECT_EQ(plugin.Process("ee"), nullptr);
    plugin.FailAllocation(0);
    EXPECT_EQ(pick(), (before + 2) % 4);
}

#if defined(__linux__) && !defined(TAMRIX_ADDRESS_SANITIZER) && !defined(TAMRIX_THREAD_SANITIZER)

std::size_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

struct CappedCase {
    const char* plugin;
    const char* why;
    std::string (*text)();
};

const CappedCase kCappedCases[] = {
    {"SQL", "a result of some 220 MB",
     [] {
         std::string text(1000, ' ');
         for (int i = 0; i < 20000; ++i) {
             text += "on ";
         }
         return text;
     }},
    {"SQL", "a text of 128 MB, and as long a result", [] { return std::string(128u << 20, 'x'); }},
    {"Vornish", "a result of 128 MB", [] { return std::string(128u << 20, 'x'); }},
};

// In the child: the text is made first, then the address space capped 64 MB above what is in use.
[[noreturn]] void RunCapped(const CappedCase& c) {
    const host::PluginLibrary* plugin = LoadedPlugin(c.plugin);
    const std::string text = c.text();
    const rlim_t cap = AddressSpaceInUse() + (64u << 20);
    const rlimit limit{cap, cap};
    if (plugin == nullptr || setrlimit(RLIMIT_AS, &limit) != 0) {
        std::_Exit(3);
    }
    if (RunPlugin(*plugin, text)) {
        std::_Exit(1);
    }
    std::_Exit(RunPlugin(*plugin, " select 1") ? 0 : 2);
}

// Whether a cap on the address space holds in this process: qemu-user, which runs the arm64 tests,
// takes RLIMIT_AS for itself and maps what its guest asks for past it. A child caps itself 64 MB above
// what it holds and asks for 256 MB more.
bool AddressSpaceCapHolds() {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlim_t cap = AddressSpaceInUse() + (64u << 20);
        const rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            std::_Exit(2);
        }
        void* block = mmap(nullptr, std::size_t{256} << 20, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        std::_Exit(block == MAP_FAILED ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(AddressSpaceCapped, ResultThatCannotFitGivesNull) {
    if (!AddressSpaceCapHolds()) {
        GTEST_SKIP() << "a cap on the address space (RLIMIT_AS) does not hold here, as under qemu-user";
    }
    for (const CappedCase& c : kCappedCases) {
        // Exit 1: a result after all; 2: the next call failed; 3: no cap could be set.
        EXPECT_EXIT(RunCapped(c), testing::ExitedWithCode(0), "") << c.plugin << ", " << c.why;
    }
}

#endif

}  // namespace
}  // namespace tamrix::test
