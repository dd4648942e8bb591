// The rules that watch a plug-in at work over many calls, loads or threads: each hands its
// subject to one of the dynamic checks and reports what it concludes.
#include <memory>
#include <string>

#include "allocation_failure.h"
#include "allocation_watch.h"
#include "child_protocol.h"
#include "fuzzed_texts.h"
#include "leaks.h"
#include "linear_cost.h"
#include "load_cycles.h"
#include "overlapping_calls.h"
#include "rules.h"

namespace tamrix::host::check {
namespace {

Verdict FromResult(const CheckResult& result) {
    return {result.passed ? Status::Pass : Status::Fail, result.detail};
}

// The plug-in once more, through the host's own handle on it: the child has loaded it already, so
// this only resolves its exports.
std::unique_ptr<PluginLibrary> Reopen(const Subject& subject, std::string& error) {
    return PluginLibrary::Open(subject.path, error);
}

// A check that needs the plug-in and a watch on its heap.
template <typename Check>
Verdict Watched(const Subject& subject, Check check) {
    std::string error;
    const auto plugin = Reopen(subject, error);
    if (!plugin) {
        return Fail(error);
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
    return plugin ? FromResult(CheckOverlappingCalls(*plugin)) : Fail(error);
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
    return plugin ? FromResult(CheckLinearCost(*plugin, kDefaultCostFactor)) : Fail(error);
}

Verdict FuzzedTexts(Subject& subject) {
    std::string error;
    const auto plugin = Reopen(subject, error);
    if (!plugin) {
        return Fail(error);
    }
    FuzzSettings fuzz;
    fuzz.seconds = subject.settings.fuzzSeconds;
    fuzz.seed = subject.settings.seed;
    // Each text goes through the child's calls' record first, so that a crash or a hang names it.
    fuzz.beforeCall = [&subject](const std::string& text) { subject.calls->SaveText(text); };
    return FromResult(CheckFuzzedTexts(*plugin, fuzz));
}

}  // namespace tamrix::host::check
