// A heap that refuses: whichever allocation of a call fails, the call gives NULL or a correct
// result, and the next call works.
#pragma once

#include "allocation_watch.h"
#include "check_result.h"
#include "host/plugin_library.h"

namespace tamrix::host::check {

// For texts of a few sizes: counts the allocations an undisturbed call makes, then for each k of
// them (the first kMostRefusals at most) refuses the k-th and checks the call's result (NULL, or
// what undisturbed calls give: the same bytes when those are always the same, the same length when
// that is) and the next undisturbed call's. A crash is the caller's to see.
inline constexpr unsigned kMostRefusals = 200;
CheckResult CheckAllocationFailure(const PluginLibrary& plugin, AllocationWatch& watch);

}  // namespace tamrix::host::check
