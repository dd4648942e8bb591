#include "linear_cost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "call_clock.h"
#include "call_trace.h"
#include "check_texts.h"
#include "contract/large_pages.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace tamrix::host::check {
namespace {

constexpr std::size_t kGrowth = 16;  // the large text's length, in small ones
constexpr int kSmallTimings = 5;
constexpr int kLargeTimings = 2;

// The least and the most time per byte of `timings` calls on `text`, the bytes of its result
// counted with its own, since a plug-in whose result grows faster than its text must write it.
struct CallRates {
    double best;
    double worst;
};

// Memory fresh from the system, as a plug-in's large result block mostly is: its pages are
// supplied, zeroed, on first write.
char* FreshPages(std::size_t size) {
#if defined(_WIN32)
    return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
#endif
}

void ReleasePages(char* pages, [[maybe_unused]] std::size_t size) {
#if defined(_WIN32)
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, size);
#endif
}

// The machine's own cost of copying `text` into fresh memory, a byte of text and copy: the least a
// plug-in pays to write a result that long. A 256 KB text and its result fit in the processor's
// caches and in memory the heap has used before, and a 4 MB pair does not, so a plug-in that does
// little more than copy pays several times as much a byte for the larger text without growing any
// faster.
double CopyCostPerByte(const std::string& text, int timings) {
    double best = 1e30;
    for (int i = 0; i < timings; ++i) {
        const CallClock clock;
        char* pages = FreshPages(text.size() + 1);
        if (pages != nullptr) {
            std::memcpy(pages, text.c_str(), text.size() + 1);
            ReleasePages(pages, text.size() + 1);
        }
        best = std::min(best, clock.Seconds());
    }
    return best / static_cast<double>(2 * text.size());
}

// Memory the system has not handed out for a while can cost much more on first write than memory
// it has just taken back: a virtual machine's host may reclaim the free memory of its guest, which
// must then have each page supplied again, and large pages are taken from just such free
// stretches. A copying plug-in's 4 MB calls, their blocks in large pages, were seen to cost 3.0 to
// 3.5 times as much a byte as a copy into small pages made just after, in 5 of 25 checks on a
// quiet machine, where the limit is 4. Which memory a call gets depends on what the machine did
// before, not on the plug-in, so where plug-ins' blocks take large pages, before each large call as
// much memory as its text and result is taken in large pages, written and given back, so that the
// call is given memory just used: then at most 0.23 times in 25 checks. (Doing the same in small
// pages as well made no difference.)
void RecyclePages(std::size_t size) {
    constexpr std::size_t kPage = 4096;
    if (char* pages = FreshPages(size)) {
        contract::AdviseLargePages(pages, size);
        for (std::size_t at = 0; at < size; at += kPage) {
            pages[at] = 0;
        }
        ReleasePages(pages, size);
    }
}

// Nothing when a call gives NULL, as it may for a result too long to make. `recycle` makes way for
// each call's blocks, as RecyclePages says, where plug-ins' blocks take large pages; `pause` sleeps
// before each call, so that it starts a turn on the processor afresh.
std::optional<CallRates> SecondsPerByte(const PluginLibrary& plugin, const std::string& text, int timings, bool recycle,
                                        std::chrono::milliseconds pause) {
    CallRates seconds{1e30, 0};
    std::size_t bytes = 2 * text.size();  // of text and result, until a result says
    for (int i = 0; i < timings; ++i) {
        if (recycle && contract::kAdvisesLargePages) {
            RecyclePages(bytes + 1);
        }
        if (pause.count() > 0) {
            std::this_thread::sleep_for(pause);
        }
        const CallClock clock;
        char* result = plugin.Process(text.c_str());
        const double taken = clock.Seconds();
        if (result == nullptr) {
            return std::nullopt;
        }
        bytes = text.size() + std::strlen(result);
        plugin.Free(result);
        seconds = {std::min(seconds.best, taken), std::max(seconds.worst, taken)};
    }
    const auto perByte = static_cast<double>(bytes);
    return CallRates{seconds.best / perByte, seconds.worst / perByte};
}

// The best rates so far of one text, repeated to both sizes.
struct Rates {
    double small = 1e30;
    double large = 1e30;
    double copy = 1e30;  // of the large text

    // The large text may cost `factor` times the small one a byte, or the copy, if that is more.
    bool Over(double factor) const { return large > factor * std::max(small, copy); }
};

std::string Rate(double secondsPerByte) {
    char words[64];
    std::snprintf(words, sizeof words, "%.3g ns a byte", secondsPerByte * 1e9);
    return words;
}

// A machine busy with other work takes the processor away in the middle of a call, for a few
// milliseconds at a time, and a 4 MB call is long enough to lose it several times over while a
// 256 KB one seldom is: on two busy cores a plain copy was seen to take 9 times as much a byte on
// the wall clock. CallClock leaves that out where the system says how long the thread waited. For
// a busy moment where it does not, and for what other work does to the caches, a text that is
// over is timed again, small and large in turns, up to kRounds times or until its rounds have
// taken kRetimingBudget or the check's time for timing again is over, whichever comes first: a linear
// plug-in then finds a quiet moment, and one that truly grows faster spends its budget in a round
// or two. A round counts the slower of its large calls, so that a plug-in that is cheap only now
// and then is judged by its other calls. Under Wine, where only the wall clock is known, a copying
// probe checked four to six times at once on two cores beside two busy loops failed the rule in 5
// of 98 checks with 8 rounds and a pause before each round only, and in none of 98 with these.
constexpr int kRounds = 24;
static_assert(kRounds <= 26, "a letter of its own marks the texts of each round");
constexpr std::chrono::milliseconds kRetimingBudget{1500};
// Before a round that times again, and before each of its large calls: a thread that has slept
// starts its next turn on the processor afresh, and a call that starts a turn is seldom cut short.
constexpr std::chrono::milliseconds kPauseBeforeRound{2};

// "256 KB", "4 MB": the sizes, which are powers of two, as the messages name them.
std::string Size(std::size_t bytes) {
    return bytes >= (std::size_t{1} << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
}

std::optional<Rates> Measure(const PluginLibrary& plugin, std::string_view base, double factor,
                             const CostScale& scale) {
    const std::size_t size = scale.small;
    std::string small = RepeatedText(base, size);
    std::string large = RepeatedText(base, size * kGrowth);
    Rates best;
    std::chrono::steady_clock::duration spent{};
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0) {
            if (!best.Over(factor) || spent >= kRetimingBudget ||
                std::chrono::steady_clock::now() >= scale.retimeUntil) {
                break;
            }
            std::this_thread::sleep_for(kPauseBeforeRound);
        }
        // Texts of their own in each round, so that a plug-in that keeps results is timed making them.
        small.back() = large.back() = static_cast<char>('a' + round);
        KeepText(small);
        KeepText(large);
        const auto start = std::chrono::steady_clock::now();
        const std::optional<CallRates> smallRates = SecondsPerByte(plugin, small, kSmallTimings, false, {});
        const std::optional<CallRates> largeRates =
            smallRates ? SecondsPerByte(plugin, large, kLargeTimings, true,
                                        round > 0 ? kPauseBeforeRound : std::chrono::milliseconds{})
                       : std::nullopt;
        if (!largeRates) {
            return std::nullopt;
        }
        best.small = std::min(best.small, smallRates->best);
        best.large = std::min(best.large, largeRates->worst);
        best.copy = std::min(best.copy, CopyCostPerByte(large, kLargeTimings));
        spent += std::chrono::steady_clock::now() - start;
    }
    return best;
}

std::vector<CostBase> DefaultBases() {
    std::vector<CostBase> bases{{SampleText(), "the sample text"}};
    const auto seeds = SeedTexts();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        bases.push_back({seeds[i], "fuzz seed " + std::to_string(i + 1)});
    }
    return bases;
}

}  // namespace

double LinearCostBytes(const CostScale& scale) {
    const std::size_t bases = scale.bases == 0 ? LinearCostBases() : scale.bases;
    const auto perRound = static_cast<double>(kSmallTimings * scale.small + kLargeTimings * scale.small * kGrowth);
    return 2 * perRound * static_cast<double>(bases);
}

std::size_t LinearCostBases() {
    return 1 + SeedTexts().size();
}

CheckResult CheckLinearCost(const PluginLibrary& plugin, double factor, const CostScale& scale) {
    return CheckLinearCostOf(plugin, DefaultBases(), factor, scale);
}

CheckResult CheckLinearCostOf(const PluginLibrary& plugin, const std::vector<CostBase>& bases, double factor,
                              const CostScale& scale) {
    const std::size_t count = scale.bases == 0 ? bases.size() : std::min(scale.bases, bases.size());
    const std::vector<CostBase> timed(bases.begin(), bases.begin() + static_cast<std::ptrdiff_t>(count));
    const std::string small = Size(scale.small);
    const std::string large = Size(scale.small * kGrowth);
    double worst = 0;
    std::size_t measured = 0;
    std::size_t empty = 0;
    for (const CostBase& base : timed) {
        const std::string_view text = base.text.substr(0, base.text.find('\0'));
        if (text.empty()) {
            ++empty;
            continue;
        }
        const std::optional<Rates> rates = Measure(plugin, text, factor, scale);
        if (!rates) {
            continue;
        }
        if (rates->Over(factor)) {
            std::string why = base.name;
            why.append(" repeated to ").append(large).append(" took ").append(Rate(rates->large));
            why.append(", to ").append(small).append(" ").append(Rate(rates->small));
            why.append(" (a copy of the ")
                .append(large)
                .append(" text ")
                .append(Rate(rates->copy))
                .append("): more than ");
            why.append(std::to_string(static_cast<int>(factor))).append(" times the cost a byte");
            return Failed(why);
        }
        worst = std::max(worst, rates->large / std::max(rates->small, rates->copy));
        ++measured;
    }
    if (measured == 0) {
        return Failed("no text gave a result at both " + small + " and " + large);
    }
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f", worst);
    std::string left = std::to_string(timed.size() - empty - measured) + " with no result at " + large;
    if (empty != 0) {
        left += ", " + std::to_string(empty) + " empty up to the first NUL";
    }
    return Passed(std::to_string(measured) + " texts at " + small + " and " + large + ": at most " + ratio +
                  " times the cost a byte at " + large + " (" + left + ")");
}

}  // namespace tamrix::host::check
