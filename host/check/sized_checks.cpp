#include "sized_checks.h"

#include <algorithm>

#include "plugin_pace.h"

namespace tamrix::host::check {
namespace {

// The share of a rule's limit that its texts may take at the plug-in's pace: the child's start,
// the rule's own checks, the pace itself and a machine busier than when it was taken have the
// rest. Linear cost times its texts twice where they are over, and takes less.
constexpr double kWorkShare = 0.5;
constexpr double kCostShare = 0.4;

constexpr unsigned kLeastCallsPerThread = 4;
constexpr unsigned kLeastLargeLeakCalls = 1;
constexpr std::size_t kLeastCostText = std::size_t{4} * 1024;
constexpr std::size_t kFewestCostBases = 3;

double Budget(const std::optional<double>& pace, std::chrono::milliseconds limit, double share) {
    return AffordableBytes(pace, std::chrono::duration<double>(limit) * share);
}

}  // namespace

std::optional<OverlapSettings> SizedOverlap(const std::optional<double>& pace, std::chrono::milliseconds limit,
                                            std::string& why) {
    const double budget = Budget(pace, limit, kWorkShare);
    OverlapSettings settings;
    while (OverlapBytes(settings) > budget && settings.callsPerThread > kLeastCallsPerThread) {
        --settings.callsPerThread;
    }
    if (OverlapBytes(settings) > budget) {
        why = TooSlow(*pace, OverlapBytes(settings), limit);
        return std::nullopt;
    }
    return settings;
}

std::optional<LeakSettings> SizedLeaks(const std::optional<double>& pace, std::chrono::milliseconds limit,
                                       std::string& why) {
    const double budget = Budget(pace, limit, kWorkShare);
    LeakSettings settings;
    while (LeakBytes(settings) > budget && settings.largeCalls > kLeastLargeLeakCalls) {
        --settings.largeCalls;
    }
    if (LeakBytes(settings) > budget) {
        why = TooSlow(*pace, LeakBytes(settings), limit);
        return std::nullopt;
    }
    return settings;
}

std::optional<CostScale> SizedLinearCost(const std::optional<double>& pace, std::chrono::milliseconds limit,
                                         std::string& why) {
    const double budget = Budget(pace, limit, kCostShare);
    const std::size_t all = LinearCostBases();
    CostScale scale;
    // The longest texts first that a few bases still fit, then as many bases as fit.
    scale.bases = std::min(all, kFewestCostBases);
    while (LinearCostBytes(scale) > budget && scale.small > kLeastCostText) {
        scale.small /= 2;
    }
    while (LinearCostBytes(scale) > budget && scale.bases > 1) {
        --scale.bases;
    }
    if (LinearCostBytes(scale) > budget) {
        why = TooSlow(*pace, LinearCostBytes(scale), limit);
        return std::nullopt;
    }
    while (scale.bases < all && LinearCostBytes({scale.small, scale.bases + 1}) <= budget) {
        ++scale.bases;
    }
    return scale;
}

}  // namespace tamrix::host::check
