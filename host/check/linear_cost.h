// How a plug-in's cost grows with its text: the time per byte of a 4 MB text may be at most a few
// times that of a 256 KB text built the same way.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "check_result.h"
#include "host/plugin_library.h"

namespace tamrix::host::check {

inline constexpr double kDefaultCostFactor = 4.0;

// For the sample text and each fuzz seed in turn, repeated to 256 KB and to 4 MB: the best of a few
// timings of the small text and the slower of two of the large one, as seconds per byte of text
// and result; a large text slower per byte than `factor` times the small one, or than a plain copy
// of it where that is slower, fails, with the rates. A text whose result cannot be made at 4 MB
// (too long) is left out. Timings on a busy machine only ever come out slower, so a text that is
// over is timed again, in rounds, and fails only if it is over in every one.
//
// `scale` makes the texts shorter, the large one always 16 times the small, and their number
// smaller, for a plug-in too slow for 4 MB texts within the rule's limit; no round of timing again
// starts after its `retimeUntil`, so that the check ends within the limit.
struct CostScale {
    std::size_t small = std::size_t{256} * 1024;
    std::size_t bases = 0;  // the first this many of the texts; 0 for all
    std::chrono::steady_clock::time_point retimeUntil = std::chrono::steady_clock::time_point::max();
};
CheckResult CheckLinearCost(const PluginLibrary& plugin, double factor = kDefaultCostFactor,
                            const CostScale& scale = {});

// The most bytes of text the check sends with `scale`, timing each text again once, for a rule that
// sizes it to the time it has; and the number of texts it times unless told fewer.
double LinearCostBytes(const CostScale& scale);
std::size_t LinearCostBases();

// A text that the check repeats to both sizes, and what its messages call it.
struct CostBase {
    std::string_view text;
    std::string name;
};

// CheckLinearCost over `bases` in place of the sample text and the fuzz seeds. A base counts as a
// plug-in sees it, up to its first NUL: one that is empty so would time calls on an empty text,
// and is left out.
CheckResult CheckLinearCostOf(const PluginLibrary& plugin, const std::vector<CostBase>& bases,
                              double factor = kDefaultCostFactor, const CostScale& scale = {});

}  // namespace tamrix::host::check
