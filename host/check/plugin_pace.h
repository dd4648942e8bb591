// How fast a plug-in works, taken before a rule that sends it many or large texts sizes them: so
// that a correct plug-in a thousand times slower than ours still finishes within the rule's limit,
// and one slower still is skipped with the reason rather than timed out.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "call_clock.h"
#include "call_trace.h"
#include "check_texts.h"
#include "host_text.h"

namespace tamrix::host::check {

// The texts the pace is taken on: the sample text repeated to 1 KB, and then to twice as much as
// long as the fastest of a few calls takes less than kPaceCall, up to kLongestPaceText.
inline constexpr std::size_t kShortestPaceText = 1024;
inline constexpr std::size_t kLongestPaceText = std::size_t{16} * 1024;
inline constexpr std::chrono::milliseconds kPaceCall{20};

// A pace below this is taken again, and the better of the two counts: on a busy machine a call
// of a few KB may wait its turn for longer than it works.
inline constexpr double kSlowPace = 1e6;

// Bytes of text a second on the longest text taken, through `plugin` (PluginLibrary or
// PluginCalls), each text's fastest call counted, by CallClock (call_clock.h); nothing when a call
// gives NULL, which the rule's own check then reports.
template <class Plugin>
std::optional<double> PaceOnce(Plugin& plugin) {
    constexpr int kTimings = 3;
    double pace = 0;
    for (std::size_t size = kShortestPaceText; size <= kLongestPaceText; size *= 2) {
        // With room behind the NUL: the pace is no rule about reading.
        const HostText text(RepeatedText(SampleText(), size));
        KeepText(std::string_view(text.get(), size));
        double fastest = 1e30;
        for (int i = 0; i < kTimings; ++i) {
            const CallClock clock;
            char* result = plugin.Process(text.get());
            const double taken = clock.Seconds();
            if (result == nullptr) {
                return std::nullopt;
            }
            plugin.Free(result);
            fastest = std::min(fastest, taken);
            if (taken >= 10 * std::chrono::duration<double>(kPaceCall).count()) {
                break;  // a call this long shows the pace by itself
            }
        }
        pace = static_cast<double>(size) / std::max(fastest, 1e-9);
        if (fastest >= std::chrono::duration<double>(kPaceCall).count()) {
            break;
        }
    }
    return pace;
}

template <class Plugin>
std::optional<double> MeasurePace(Plugin& plugin) {
    const std::optional<double> pace = PaceOnce(plugin);
    if (!pace || *pace >= kSlowPace) {
        return pace;
    }
    const std::optional<double> again = PaceOnce(plugin);
    return again ? std::max(*pace, *again) : pace;
}

// The bytes a plug-in of `pace` gets through in `seconds`; unlimited for no pace.
double AffordableBytes(const std::optional<double>& pace, std::chrono::duration<double> seconds);

// Why a rule is skipped: "ProcessBuffer works at 9.8 KB/s on the sample text: the rule's texts,
// 3.1 MB at the least, would take 327 s, and its limit is 60 s (--timeout sets it)".
std::string TooSlow(double pace, double bytes, std::chrono::milliseconds limit);

}  // namespace tamrix::host::check
