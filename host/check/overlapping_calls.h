// Calls that overlap, as a host with several threads makes them: every result must be what a call
// on its own gives, and stay intact until it is freed, on whichever thread.
#pragma once

#include <chrono>

#include "check_result.h"
#include "host/plugin_library.h"

namespace tamrix::host::check {

struct OverlapSettings {
    unsigned threads = 8;
    unsigned callsPerThread = 48;
    // No round of calls starts that, as long as the last, would end after this.
    std::chrono::steady_clock::time_point callAgainUntil = std::chrono::steady_clock::time_point::max();
};

// Runs every text of 1 B to 256 KB through the plug-in twice, one call at a time: when both runs
// give the same bytes for every text the plug-in counts as deterministic, and when they give the
// same lengths its lengths count as fixed. Then `threads` threads make `callsPerThread` calls each
// on the same texts at once; each result is checked when it comes back (NUL-terminated, and equal
// to the serial result or of its length, as far as those are fixed) and again when another thread,
// taking results in shuffled order, frees it (unchanged since it came back). Where few calls began
// while another was in flight, the threads call again, a few times at most; where none did, the
// check fails, having shown nothing.
CheckResult CheckOverlappingCalls(const PluginLibrary& plugin, const OverlapSettings& settings = {});

// The bytes of text the check sends with `settings`, its calls on their own and its first round of
// calls at once, for a rule that sizes the check to the time it has.
double OverlapBytes(const OverlapSettings& settings);

}  // namespace tamrix::host::check
