// The rules that watch a plug-in at work over many calls, loads or threads: each hands its
// subject to one of the dynamic checks and reports what it concludes.
#include <memory>
#include <optional>
#include <string>

#include "allocation_failure.h"
#include "allocation_watch.h"
#include "call_trace.h"
#include "child_protocol.h"
#include "fuzzed_texts.h"
#include "host_text.h"
#include "leaks.h"
#include "linear_cost.h"
#include "load_cycles.h"
#include "overlapping_calls.h"
#include "rules.h"

namespace tamrix::host::check {
namespace {

constexpr char kNotCdecl[] = "needs exports that use the C calling convention";

Verdict FromResult(const CheckResult& result) {
    return {result.passed ? Status::Pass : Status::Fail, result.detail};
}

// The checks call the exports as C functions, so an export that pops its own arguments
// (cdecl-calls' fault) would wreck the stack: whether one call of each leaves it as it was.
bool CallsAsC(PluginCalls& calls) {
    calls.Title();
    const HostText text("select a from t");
    calls.Free(calls.Process(text.get()));
    const PluginCalls::Popped& popped = calls.StackPopped();
    return popped.title == 0 && popped.process == 0 && popped.free == 0;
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

// A check that needs the plug-in and a watch on its heap.
template <typename Check>
Verdict Watched(const Subject& subject, Check check) {
    std::string error;
    const auto plugin = Reopen(subject, error);
    if (!plugin) {
        return Unopened(error);
    }
    const auto watch = AllocationWatch::Attach(subject.path, error);
    if (!watch) {
        return Fail("cannot watch the library's heap: " + error);
    }
    return FromResult(check(*plugin, *watch));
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
    std::string error;
    const auto plugin = Reopen(subject, error);
    return plugin ? FromResult(CheckOverlappingCalls(*plugin)) : Unopened(error);
}

Verdict AllocationFailure(Subject& subject) {
    return Watched(subject, [](const PluginLibrary& plugin, AllocationWatch& watch) {
        return CheckAllocationFailure(plugin, watch);
    });
}

Verdict Leaks(Subject& subject) {
    return Watched(subject, [](const PluginLibrary& plugin, AllocationWatch& watch) {
        return CheckLeaks(plugin, watch, kDefaultLeakCalls);
    });
}

Verdict LinearCost(Subject& subject) {
    std::string error;
    const auto plugin = Reopen(subject, error);
    return plugin ? FromResult(CheckLinearCost(*plugin, kDefaultCostFactor)) : Unopened(error);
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
    return FromResult(CheckFuzzedTexts(*plugin, fuzz));
}

}  // namespace tamrix::host::check
