// The linear-cost check: the shipped plug-ins and the well-behaved probe pass, and so does one whose
// first large calls are slow as on a busy machine; probes whose cost grows faster than their text
// fail. A check of
// the check, not a timed test of the plug-ins: their speed is measured by `make bench`.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "cost_report.h"
#include "host/check/call_clock.h"
#include "host/check/linear_cost.h"
#include "probe_plugins.h"

#if defined(__linux__)
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>
#endif

namespace tamrix::test {
namespace {

using host::check::CheckLinearCost;
using host::check::CheckResult;

TEST(LinearCost, ShippedPluginsAndTheWellBehavedProbePass) {
    for (const auto& file : {ShippedPluginFile("SQL"), ShippedPluginFile("Vornish"), FaultyPlugin("Good")}) {
        SCOPED_TRACE(file.filename().string());
        const auto plugin = OpenLibrary(file);
        ASSERT_NE(plugin, nullptr);
        const CheckResult result = CheckLinearCost(*plugin);
        EXPECT_TRUE(result.passed) << result.detail;
    }
}

// A machine busy with other work makes a few large calls slow. The probe's first four calls on a
// large text each wait 50 ms, many times what its copy takes: the check times the text again
// until it finds the probe's own cost, and passes it.
TEST(LinearCost, CallsSlowedAtFirstAreTimedAgain) {
    const auto plugin = OpenLibrary(FaultyPlugin("BusyAtFirst"));
    ASSERT_NE(plugin, nullptr);
    const CheckResult result = CheckLinearCost(*plugin);
    EXPECT_TRUE(result.passed) << result.detail;
}

// With no time left for timing again, the first timing stands: the same probe fails.
TEST(LinearCost, NoTextIsTimedAgainPastItsTime) {
    const auto plugin = OpenLibrary(FaultyPlugin("BusyAtFirst"));
    ASSERT_NE(plugin, nullptr);
    host::check::CostScale scale;
    scale.retimeUntil = std::chrono::steady_clock::now();
    const CheckResult result = CheckLinearCost(*plugin, host::check::kDefaultCostFactor, scale);
    EXPECT_FALSE(result.passed) << result.detail;
}

#if defined(__linux__)
// Processes that spin on the one processor the calling thread is moved to, for as long as this
// lives: every call longer than a few milliseconds loses the processor to them, over and over.
// With none, the thread and what it starts have the processor to themselves. With naps, each
// sleeps that many microseconds between bursts of some hundred microseconds of work, and takes
// the processor back whenever it wakes.
class BusyProcessor {
public:
    explicit BusyProcessor(int spinners, unsigned napMicroseconds = 0) {
        sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
        for (int i = 0; i < spinners; ++i) {
            const pid_t parent = getpid();
            const pid_t pid = fork();
            if (pid == 0) {
                // Ends with the test, even when the test is killed.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent) {
                    _exit(0);
                }
                volatile unsigned spin = 0;
                while (true) {
                    for (unsigned i = 0; i < 100'000; ++i) {
                        spin = spin + 1;
                    }
                    if (napMicroseconds != 0) {
                        usleep(napMicroseconds);
                    }
                }
            }
            spinners_.push_back(pid);
        }
    }
    BusyProcessor(const BusyProcessor&) = delete;
    BusyProcessor& operator=(const BusyProcessor&) = delete;
    ~BusyProcessor() {
        for (const pid_t pid : spinners_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        sched_setaffinity(0, sizeof saved_, &saved_);
    }

private:
    cpu_set_t saved_{};
    std::vector<pid_t> spinners_;
};

// Arithmetic of `steps` additions (40 million take the processor some tens of milliseconds), and
// what CallClock says it took.
double SecondsOfWork(unsigned steps = 40'000'000) {
    const host::check::CallClock clock;
    volatile unsigned sum = 0;
    for (unsigned i = 0; i < steps; ++i) {
        sum = sum + i;
    }
    return clock.Seconds();
}

// How much longer CallClock says `steps` additions took than the thread ran in the while. The work
// and the clock's own readings are all time the thread runs, however long they take (under
// AddressSanitizer a reading's allocations now and then cost milliseconds), so only time it did
// not run makes up the difference.
double UnrunTimeCounted(unsigned steps) {
    const auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    const double before = threadSeconds();
    const double counted = SecondsOfWork(steps);
    return counted - (threadSeconds() - before);
}

bool KnowsWaitsForTheProcessor() {
    std::FILE* stats = std::fopen("/proc/thread-self/schedstat", "r");
    if (stats != nullptr) {
        std::fclose(stats);
    }
    return stats != nullptr;
}
#endif

// Seven processes share the check's processor, so work some milliseconds long takes about eight
// times as long on the wall clock: the clock of the calls counts their own time, and the SQL
// plug-in, whose large calls are that long and whose small ones seldom lose the processor, passes.
TEST(LinearCost, CallsThatOtherProcessesInterruptCountTheirOwnTime) {
#if defined(__linux__)
    if (!KnowsWaitsForTheProcessor()) {
        GTEST_SKIP() << "this kernel does not say how long a thread waited for a processor";
    }
    const double quiet = std::min({SecondsOfWork(), SecondsOfWork(), SecondsOfWork()});
    const BusyProcessor busy(7);
    const double shared = std::min({SecondsOfWork(), SecondsOfWork(), SecondsOfWork()});
    EXPECT_LT(shared, 3 * quiet) << "work of " << quiet << " s alone";
    const auto plugin = OpenLibrary(ShippedPluginFile("SQL"));
    ASSERT_NE(plugin, nullptr);
    const CheckResult result = CheckLinearCost(*plugin);
    EXPECT_TRUE(result.passed) << result.detail;
#else
    GTEST_SKIP() << "Windows keeps a process's processor time only to its scheduler's tick";
#endif
}

// Work of some microseconds, timed ten thousand times on a processor that seven other processes
// share, each of which naps for 100 us between bursts of work: the thread loses the processor
// whenever one wakes, at any point, also while the clock reads how long the thread has waited. A
// wait that the start or the end of a timing took for the work's own would count the others'
// turns, milliseconds, for work a hundred times shorter: a clock that read the wait on one side
// of the wall clock only counted one or two such waits in every thousand timings.
TEST(LinearCost, AWaitAtEitherEndOfATimingIsLeftOut) {
#if defined(__linux__)
    if (!KnowsWaitsForTheProcessor()) {
        GTEST_SKIP() << "this kernel does not say how long a thread waited for a processor";
    }
    const BusyProcessor busy(7, 100);
    std::vector<double> unrun(10'000);
    for (double& seconds : unrun) {
        seconds = UnrunTimeCounted(20'000);
    }
    const auto counted = std::count_if(unrun.begin(), unrun.end(), [](double seconds) { return seconds > 0.001; });
    EXPECT_EQ(counted, 0) << "timings that counted over 1 ms the thread did not run, the most "
                          << *std::max_element(unrun.begin(), unrun.end()) << " s";
#else
    GTEST_SKIP() << "the Windows build times calls on the wall clock alone";
#endif
}

// Plug-ins whose cost grows with the square of the text fail, with both rates in the message:
// by work, by waiting, which a clock that left out every pause would miss, with every fifth large
// call cheap, which a check that took the cheapest of all its calls would pass, and with a text
// met before cheap, which a check that timed the same texts in every round would pass.
TEST(LinearCost, PluginsThatGrowFasterThanTheirTextFail) {
    for (const char* probe : {"Quadratic", "SleepsQuadratic", "CheapNowAndThen", "RemembersTexts"}) {
        SCOPED_TRACE(probe);
        const auto plugin = OpenLibrary(FaultyPlugin(probe));
        ASSERT_NE(plugin, nullptr);
        const CheckResult result = CheckLinearCost(*plugin);
        EXPECT_FALSE(result.passed);
        EXPECT_TRUE(ReportsCostOver(result.detail));
    }
}

// The probe's own thread does the work on the caller's one processor while the caller yields it:
// the caller waits for the processor all that time, and the process's processor time still counts.
TEST(LinearCost, WorkOnThePluginsOwnThreadCounts) {
#if defined(__linux__)
    const BusyProcessor alone(0);
    const auto plugin = OpenLibrary(FaultyPlugin("YieldsToItsWorker"));
    ASSERT_NE(plugin, nullptr);
    const CheckResult result = CheckLinearCost(*plugin);
    EXPECT_FALSE(result.passed);
    EXPECT_TRUE(ReportsCostOver(result.detail));
#else
    GTEST_SKIP() << "the Windows build times calls on the wall clock alone";
#endif
}

// A base counts as the plug-in sees it, up to its first NUL. Repeated whole, a base that begins
// with a NUL would time calls on an empty text, which even a probe that gives NULL for every other
// text passes; one with a NUL inside would time calls on its first piece alone, which the
// quadratic probe does in no time.
TEST(LinearCost, ABaseCountsUpToItsFirstNul) {
    using host::check::CheckLinearCostOf;
    struct Case {
        const char* probe;
        std::string_view text;
        const char* name;
        const char* detail;  // how the check's detail begins
    };
    const Case cases[] = {
        {"NoResult", std::string_view("\0select 1;\r\n", 12), "a base that begins with a NUL", "no text gave a result"},
        {"Quadratic", std::string_view("select 1;\r\n\0\xFF", 13), "a base with a NUL inside",
         "a base with a NUL inside repeated to 4 MB took "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe);
        const auto plugin = OpenLibrary(FaultyPlugin(c.probe));
        ASSERT_NE(plugin, nullptr);
        const CheckResult result = CheckLinearCostOf(*plugin, {{c.text, c.name}});
        EXPECT_FALSE(result.passed) << result.detail;
        EXPECT_TRUE(result.detail.starts_with(c.detail)) << result.detail;
    }
}

}  // namespace
}  // namespace tamrix::test
