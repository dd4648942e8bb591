// The rules that watch a plug-in at work over many calls, loads or threads: each hands its
// subject to one of the dynamic checks and reports what it concludes.
#include <memory>
#include <string>

#include "allocation_failure.h"
#include "allocation_watch.h"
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

// The plug-in once more, through the host's own handle on it: the child has loaded it already, so
// this only resolves its exports. The checks call them as C functions, so an export that pops its
// own arguments (cdecl-calls' fault) would wreck the stack: such a plug-in is refused, in `error`.
std::unique_ptr<PluginLibrary> Reopen(const Subject& subject, std::string& error) {
    PluginCalls& calls = *subject.calls;
    calls.Title();
    const HostText text("select a from t");
    calls.Free(calls.Process(text.get()));
    const PluginCalls::Popped& popped = calls.StackPopped();
    if (popped.title != 0 || popped.process != 0 || popped.free != 0) {
        error = kNotCdecl;
        return nullptr;
    }
    return PluginLibrary::Open(subject.path, error);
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

Verdict LoadCycles(Subject& subject) {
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
    // Each text goes through the child's calls' record first, so that a crash or a hang names it.
    fuzz.beforeCall = [&subject](const std::string& text) { subject.calls->SaveText(text); };
    return FromResult(CheckFuzzedTexts(*plugin, fuzz));
}

}  // namespace tamrix::host::check
