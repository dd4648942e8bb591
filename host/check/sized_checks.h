// How much each rule that sends many or large texts sends: as much as its check does by default,
// or, for a plug-in too slow for that, as much as fits in a share of the rule's time limit at the
// plug-in's pace (plugin_pace.h), down to the least that still shows the check's faults.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "leaks.h"
#include "linear_cost.h"
#include "overlapping_calls.h"

namespace tamrix::host::check {

// Each the check's settings that fit `limit` at `pace` (bytes a second; none for unknown: the
// defaults); nothing, with the reason in `why`, when even the least does not.
std::optional<OverlapSettings> SizedOverlap(const std::optional<double>& pace, std::chrono::milliseconds limit,
                                            std::string& why);
std::optional<LeakSettings> SizedLeaks(const std::optional<double>& pace, std::chrono::milliseconds limit,
                                       std::string& why);
std::optional<CostScale> SizedLinearCost(const std::optional<double>& pace, std::chrono::milliseconds limit,
                                         std::string& why);

}  // namespace tamrix::host::check
