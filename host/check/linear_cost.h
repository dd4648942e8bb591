// How a plug-in's cost grows with its text: the time per byte of a 4 MB text may be at most a few
// times that of a 256 KB text built the same way.
#pragma once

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
CheckResult CheckLinearCost(const PluginLibrary& plugin, double factor = kDefaultCostFactor);

// A text that the check repeats to both sizes, and what its messages call it.
struct CostBase {
    std::string_view text;
    std::string name;
};

// CheckLinearCost over `bases` in place of the sample text and the fuzz seeds. A base counts as a
// plug-in sees it, up to its first NUL: one that is empty so would time calls on an empty text,
// and is left out.
CheckResult CheckLinearCostOf(const PluginLibrary& plugin, const std::vector<CostBase>& bases,
                              double factor = kDefaultCostFactor);

}  // namespace tamrix::host::check
