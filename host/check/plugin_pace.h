// How fast a plug-in works, taken before a rule that sends it many or large texts sizes them: so
// that a correct plug-in a thousand times slower than ours still finishes within the rule's limit,
// and one slower still is skipped with the reason rather than timed out.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "call_trace.h"
#include "check_texts.h"
#include "host_text.h"

namespace tamrix::host::check {

// The texts the pace is taken on: the sample text repeated to 1 KB, and then to twice as much as
// long as a call takes less than kPaceCall, up to kLongestPaceText.
inline constexpr std::size_t kShortestPaceText = 1024;
inline constexpr std::size_t kLongestPaceText = std::size_t{16} * 1024;
inline constexpr std::chrono::milliseconds kPaceCall{20};

// Bytes of text a second, the best of the calls on the longest text taken, through `plugin`
// (PluginLibrary or PluginCalls); nothing when a call gives NULL, which the rule's own check
// then reports.
template <class Plugin>
std::optional<double> MeasurePace(Plugin& plugin) {
    constexpr int kTimings = 3;
    double best = 0;
    for (std::size_t size = kShortestPaceText; size <= kLongestPaceText; size *= 2) {
        // With room behind the NUL: the pace is no rule about reading.
        const HostText text(RepeatedText(SampleText(), size));
        KeepText(std::string_view(text.get(), size));
        auto fastest = std::chrono::steady_clock::duration::max();
        for (int i = 0; i < kTimings; ++i) {
            const auto start = std::chrono::steady_clock::now();
            char* result = plugin.Process(text.get());
            const auto taken = std::chrono::steady_clock::now() - start;
            if (result == nullptr) {
                return std::nullopt;
            }
            plugin.Free(result);
            fastest = std::min(fastest, taken);
            if (taken >= kPaceCall) {
                break;  // a call this long shows the pace by itself
            }
        }
        best = static_cast<double>(size) / std::max(std::chrono::duration<double>(fastest).count(), 1e-9);
        if (fastest >= kPaceCall) {
            break;
        }
    }
    return best;
}

// The bytes a plug-in of `pace` gets through in `seconds`; unlimited for no pace.
double AffordableBytes(const std::optional<double>& pace, std::chrono::duration<double> seconds);

// Why a rule is skipped: "ProcessBuffer works at 9.8 KB/s on the sample text: the rule's texts,
// 3.1 MB at the least, would take 327 s, and its limit is 60 s (--timeout sets it)".
std::string TooSlow(double pace, double bytes, std::chrono::milliseconds limit);

}  // namespace tamrix::host::check
