// A heap that refuses: whichever allocation of a call fails, the call gives NULL or a correct
// result, and the next call works.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "allocation_watch.h"
#include "check_result.h"
#include "host/plugin_library.h"

namespace tamrix::host::check {

// For texts of a few sizes: counts the allocations an undisturbed call makes, then refuses the
// k-th of them and checks the call's result (NULL, or what undisturbed calls give: the same bytes
// when those are always the same, the same length when that is) and the next undisturbed call's.
// Every k is tried where the time to `deadline` allows, shared among the sizes by what their calls
// cost; where it does not, the first ks, then ks spread evenly from there to the last, the last
// among them, and however short the time, the first, one halfway and the last. The detail says how
// many were refused of how many. A crash is the caller's to see.
// The ks to refuse of a call's `count` allocations when there is time for `affordable` refusals:
// every k when it fits; else the first half of what fits, then the rest spread evenly to the last,
// which is always among them. In increasing order.
std::vector<std::uint64_t> RefusalsToTry(std::uint64_t count, std::uint64_t affordable);

CheckResult CheckAllocationFailure(const PluginLibrary& plugin, AllocationWatch& watch,
                                   std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                                                    std::chrono::seconds(30));

}  // namespace tamrix::host::check
