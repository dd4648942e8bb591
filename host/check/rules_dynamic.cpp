// The rules that watch a plug-in at work over many calls, loads or threads: each hands its
// subject to one of the dynamic checks and reports what it concludes.
#include <memory>
#include <optional>
#include <string>

#include "allocation_failure.h"
#include "allocation_watch.h"
#include "call_trace.h"
#include "check_texts.h"
#include "child_protocol.h"
#include "fuzzed_texts.h"
#include "host/utf8_path.h"
#include "host_text.h"
#include "leaks.h"
#include "linear_cost.h"
#include "load_cycles.h"
#include "overlapping_calls.h"
#include "plugin_pace.h"
#include "rules.h"
#include "sized_checks.h"

namespace tamrix::host::check {
namespace {

constexpr char kNotCdecl[] = "needs exports that use the C calling convention";

// The share of a rule's limit that its refusals take: the child's start, its own checks and a
// machine busier than when the calls were timed have the rest.
constexpr double kRefusalShare = 0.5;

// The share of a rule's limit after which linear-cost times no text again and overlapping-calls
// starts no further round: their first timings and calls are sized to a smaller share by the
// plug-in's pace, and the child's end and its report need the rest.
constexpr double kRepeatShare = 0.75;

// When a check that sizes its work by the time it has should be done: `share` of the rule's limit
// from now, as the rule's child has only just started.
std::chrono::steady_clock::time_point Deadline(const Subject& subject, double share) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(subject.limit * share);
}

Verdict FromResult(const CheckResult& result) {
    return {result.passed ? Status::Pass : Status::Fail, result.detail};
}

// The checks call the exports as C functions, so an export that pops its own arguments or takes
// them in registers (cdecl-calls' faults) would wreck the stack or crash on what it reads.
bool CallsAsC(PluginCalls& calls) {
    return ConventionBroken(calls).empty();
}

// The plug-in once more, through the host's own handle on it: the child has loaded it already, so
// this only resolves its exports. A plug-in that does not take C calls is refused, in `error`.
std::unique_ptr<PluginLibrary> Reopen(const Subject& subject, std::string& error) {
    if (!CallsAsC(*subject.calls)) {
        error = kNotCdecl;
        return nullptr;
    }
    auto plugin = PluginLibrary::Open(subject.path, error);
    if (plugin) {
        plugin->WatchCalls(TraceWatch());
    }
    return plugin;
}

// Skipped for a plug-in whose calls would wreck the stack, failed for one that cannot be opened.
Verdict Unopened(const std::string& error) {
    return {error == kNotCdecl ? Status::Skip : Status::Fail, error};
}

// The watch on the plug-in's heap; null, with the reason in `why`, where the library's allocations
// cannot be intercepted: it imports no heap function the watch knows, or it makes a result without
// an allocation the watch sees (an allocator of its own, or a run-time linked in that maps memory).
std::unique_ptr<AllocationWatch> WatchHeap(const Subject& subject, const PluginLibrary& plugin, std::string& why) {
    auto watch = AllocationWatch::Attach(subject.path, why);
    if (!watch) {
        why = "cannot watch the library's heap: " + why;
        return nullptr;
    }
    const std::string text(SampleText());
    KeepText(text);
    watch->Start();
    char* result = plugin.Process(text.c_str());
    watch->Stop();
    const bool seen = watch->Allocations() > 0;
    plugin.Free(result);
    if (result != nullptr && !seen) {
        why =
            "cannot watch the library's heap: ProcessBuffer made a result without an allocation through the C "
            "run-time's heap functions";
        return nullptr;
    }
    return watch;
}

}  // namespace

// The library is loaded and unloaded once before the cycles, to see that it takes C calls.
Verdict LoadCycles(Subject& subject) {
    bool calledAsC = true;
    {
        std::string error;
        TracePhase("the load");
        const auto library = SharedLibrary::Load(subject.path, error);
        TracePhase("the rule's own checks");
        if (library) {
            std::optional<PluginCalls> calls = PluginCalls::Resolve(*library);
            calledAsC = !calls || CallsAsC(*calls);
            TracePhase("the unload");
        }
    }
    TracePhase("the rule's own checks");
    if (!calledAsC) {
        return Unopened(kNotCdecl);
    }
    return FromResult(CheckLoadCycles(subject.path, kDefaultLoadCycles));
}

Verdict OverlappingCalls(Subject& subject) {
    std::string why;
    const auto plugin = Reopen(subject, why);
    if (!plugin) {
        return Unopened(why);
    }
    const auto repeatUntil = Deadline(subject, kRepeatShare);
    std::optional<OverlapSettings> settings = SizedOverlap(MeasurePace(*plugin), subject.limit, why);
    if (!settings) {
        return {Status::Skip, why};
    }
    settings->callAgainUntil = repeatUntil;
    return FromResult(CheckOverlappingCalls(*plugin, *settings));
}

Verdict AllocationFailure(Subject& subject) {
    std::string why;
    const auto plugin = Reopen(subject, why);
    if (!plugin) {
        return Unopened(why);
    }
    const auto watch = WatchHeap(subject, *plugin, why);
    if (!watch) {
        return {Status::Skip, why};
    }
    return FromResult(CheckAllocationFailure(*plugin, *watch, Deadline(subject, kRefusalShare)));
}

// Without a watch on the heap, the figures of the process are counted still: a plug-in that keeps
// what they show fails, and one that keeps nothing they show is skipped, with the reason.
Verdict Leaks(Subject& subject) {
    std::string why;
    const auto plugin = Reopen(subject, why);
    if (!plugin) {
        return Unopened(why);
    }
    std::string slow;
    const std::optional<LeakSettings> settings = SizedLeaks(MeasurePace(*plugin), subject.limit, slow);
    if (!settings) {
        return {Status::Skip, slow};
    }
    const auto watch = WatchHeap(subject, *plugin, why);
    const CheckResult result = CheckLeaks(*plugin, watch.get(), *settings);
    if (result.passed && !watch) {
        return {Status::Skip, why + "; " + result.detail};
    }
    return FromResult(result);
}

Verdict LinearCost(Subject& subject) {
    std::string why;
    const auto plugin = Reopen(subject, why);
    if (!plugin) {
        return Unopened(why);
    }
    const auto repeatUntil = Deadline(subject, kRepeatShare);
    std::optional<CostScale> scale = SizedLinearCost(MeasurePace(*plugin), subject.limit, why);
    if (!scale) {
        return {Status::Skip, why};
    }
    scale->retimeUntil = repeatUntil;
    return FromResult(CheckLinearCost(*plugin, kDefaultCostFactor, *scale));
}

Verdict FuzzedTexts(Subject& subject) {
    std::string error;
    const auto plugin = Reopen(subject, error);
    if (!plugin) {
        return Unopened(error);
    }
    FuzzSettings fuzz;
    fuzz.seconds = subject.settings.fuzzSeconds;
    fuzz.seed = subject.settings.seed;
    fuzz.saveDirectory = subject.keepFolder;
    fuzz.savePrefix = Utf8Name(subject.path.stem()) + "-";
    return FromResult(CheckFuzzedTexts(*plugin, fuzz));
}

}  // namespace tamrix::host::check
