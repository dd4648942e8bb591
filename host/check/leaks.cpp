/*
 * Runs a plug-in through many ProcessBuffer and FreeBuffer pairs and fails it when memory keeps
 * growing. CheckLeaks builds the texts, warms the plug-in up on each, then works through the order
 * that Schedule lays down, with the watch running. At intervals it stops the watch and asks Kept
 * to compare the live blocks and the process's footprint with the start; the first excess ends the
 * check. LeakBytes estimates the work from the same texts without calling the plug-in.
 */
#include "leaks.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "call_trace.h"
#include "check_texts.h"
#include "host/process_footprint.h"

namespace tamrix::host::check {
namespace {

constexpr std::size_t kSmallSizes[] = {1, 300, 4096};
constexpr std::size_t kLargeSizes[] = {std::size_t{100} * 1024, std::size_t{1} << 20};
// Counting at intervals lets a heavy leak fail early, without measuring the process after each
// call.
constexpr unsigned kCountEvery = 100;

struct Texts {
    std::vector<std::string> small;
    std::vector<std::string> large;
};

// The texts, each kept in the trace when `keep`.
Texts LeakTexts(bool keep) {
    Texts texts;
    for (const std::size_t size : kSmallSizes) {
        texts.small.push_back(RepeatedText(SampleText(), size));
    }
    for (const std::string_view seed : SeedTexts()) {
        texts.small.emplace_back(seed);
    }
    for (const std::size_t size : kLargeSizes) {
        texts.large.push_back(RepeatedText(SampleText(), size));
    }
    for (const auto* group : {&texts.small, &texts.large}) {
        for (const std::string& text : *group) {
            // LeakBytes only adds up sizes and passes false, so its texts stay out of the trace.
            if (keep) {
                KeepText(text);
            }
        }
    }
    return texts;
}

// The text of each call: the small ones in turn, each large one `largeCalls` times among them.
std::vector<const std::string*> Schedule(const Texts& texts, const LeakSettings& settings) {
    std::vector<const std::string*> schedule;
    for (unsigned i = 0; i < settings.calls; ++i) {
        schedule.push_back(&texts.small[i % texts.small.size()]);
    }
    const std::size_t large = std::size_t{settings.largeCalls} * texts.large.size();
    for (std::size_t j = 0; j < large && !schedule.empty(); ++j) {
        // Spreads the large texts evenly by overwriting small ones, so the number of calls stays
        // the same. With 1000 calls and 2 large texts 40 times each, large is 80 and they land at
        // 0, 12, 25 and so on up to 987, the two sizes alternating.
        schedule[j * schedule.size() / large] = &texts.large[j % texts.large.size()];
    }
    return schedule;
}

std::string PerCall(std::int64_t bytes, unsigned calls) {
    // Whole-number division: 3250 bytes over 100 calls read as 32. `calls` must not be 0;
    // CheckLeaks counts from 1.
    return std::to_string(bytes / calls) + " bytes a call";
}

// "64 KiB", "4 MiB": the allowances as the messages state them.
std::string Allowance(std::int64_t bytes) {
    // 65536 is no multiple of 1 MiB and reads "64 KiB"; 4194304 is one and reads "4 MiB".
    return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

// What the pairs so far keep, in words; nothing when every figure is within its allowance.
std::optional<std::string> Kept(const AllocationWatch* watch, const ProcessFootprint& before, unsigned calls) {
    // Without a watch both figures are 0, and the footprint alone decides.
    const std::int64_t blocks = watch != nullptr ? watch->LiveBlocks() : 0;
    const std::int64_t bytes = watch != nullptr ? watch->LiveBytes() : 0;
    const ProcessFootprint now = MeasureMemory();
    const std::string after = " after " + std::to_string(calls) + " ProcessBuffer + FreeBuffer pairs";
    if (blocks > 0 || bytes > 0) {
        return std::to_string(blocks) + " blocks of " + std::to_string(bytes) + " bytes still held" + after + ": " +
               PerCall(bytes, calls);
    }
    const std::int64_t heap = now.heapBytes - before.heapBytes;
    // A negative figure on either side drops the comparison. Growth equal to the allowance still
    // passes; 700 bytes kept a call make 70000 at the first count of 100, over the 65536 allowed.
    if (before.heapBytes >= 0 && now.heapBytes >= 0 && heap > kLeakHeapAllowance) {
        return "the process's heaps hold " + std::to_string(heap) + " bytes more" + after + " (" +
               PerCall(heap, calls) + "; " + Allowance(kLeakHeapAllowance) +
               " allowed): blocks that the C run-time allocates for the plug-in inside itself, such as _strdup's";
    }
    const std::int64_t committed = now.committedBytes - before.committedBytes;
    // 64 KiB mapped and kept by each call come to 6.25 MiB after 100 calls, over the 4 MiB
    // allowed.
    if (before.committedBytes >= 0 && now.committedBytes >= 0 && committed > kLeakCommittedAllowance) {
        return "the process has committed " + std::to_string(committed) + " bytes more" + after + " (" +
               PerCall(committed, calls) + "; " + Allowance(kLeakCommittedAllowance) +
               " allowed): memory mapped (mmap, VirtualAlloc) and never given back";
    }
    return std::nullopt;
}

double Total(const std::vector<std::string>& texts) {
    double bytes = 0;
    for (const std::string& text : texts) {
        bytes += static_cast<double>(text.size());
    }
    return bytes;
}

}  // namespace

double LeakBytes(const LeakSettings& settings) {
    const Texts texts = LeakTexts(false);
    const double large = static_cast<double>(settings.largeCalls) * static_cast<double>(texts.large.size());
    // The large calls replace small ones, so the defaults leave 1000 - 80 = 920. The floor of 0
    // covers settings with more large calls than calls.
    const double small = std::max(0.0, settings.calls - large);
    // The first two totals are the warm-up, one call on each text; the small calls are then
    // reckoned at the average small length.
    return Total(texts.small) + Total(texts.large) +
           small * Total(texts.small) / static_cast<double>(texts.small.size()) +
           static_cast<double>(settings.largeCalls) * Total(texts.large);
}

CheckResult CheckLeaks(const PluginLibrary& plugin, AllocationWatch* watch, const LeakSettings& settings) {
    const Texts texts = LeakTexts(true);
    for (const auto* group : {&texts.small, &texts.large}) {
        for (const std::string& text : *group) {
            // What a plug-in allocates once, on first use, is made here, before the counting
            // starts, and so is not taken for a leak.
            plugin.Free(plugin.Process(text.c_str()));
        }
    }
    // Built before the watch starts and the footprint is taken, so its own memory is not counted.
    // It points into `texts`, which must stay unchanged until the last call.
    const std::vector<const std::string*> schedule = Schedule(texts, settings);
    if (watch != nullptr) {
        watch->Start();
    }
    const ProcessFootprint before = MeasureMemory();
    for (unsigned call = 1; call <= schedule.size(); ++call) {
        plugin.Free(plugin.Process(schedule[call - 1]->c_str()));
        // The last call is counted even off the interval: 250 calls are counted at 100, 200 and
        // 250.
        if (call % kCountEvery != 0 && call != schedule.size()) {
            continue;
        }
        // The watch counts this process's own blocks too, and the counting makes some.
        if (watch != nullptr) {
            watch->Stop();
        }
        if (const std::optional<std::string> kept = Kept(watch, before, call)) {
            return Failed(*kept);
        }
        if (watch != nullptr) {
            // The counts must carry on over the pause, since Kept sets them against all the calls
            // so far.
            watch->Resume();
        }
    }
    // The last round of the loop resumed the watch, and with no calls at all it is still running
    // from the start.
    if (watch != nullptr) {
        watch->Stop();
    }
    const std::string pairs = std::to_string(schedule.size()) + " ProcessBuffer + FreeBuffer pairs on texts of 1 to " +
                              std::to_string(kLargeSizes[1]) + " bytes";
    const std::string figures = "the heaps' bytes in use and the committed memory stayed within " +
                                Allowance(kLeakHeapAllowance) + " and " + Allowance(kLeakCommittedAllowance);
    // Without a watch no blocks were counted, so the message claims only the process's figures.
    if (watch == nullptr) {
        return Passed(pairs + ": " + figures);
    }
    return Passed(pairs + " left no block behind (" + std::to_string(watch->Allocations()) + " allocations); " +
                  figures);
}

}  // namespace tamrix::host::check
