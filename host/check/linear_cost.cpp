#include "linear_cost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "check_texts.h"

namespace tamrix::host::check {
namespace {

constexpr std::size_t kSmall = 256 * 1024;
constexpr std::size_t kLarge = 4 * 1024 * 1024;
constexpr int kSmallTimings = 5;
constexpr int kLargeTimings = 2;

// The best time per byte of `timings` calls on `text`, the bytes of its result counted with its
// own, since a plug-in whose result grows faster than its text must write it; nothing when a call
// gives NULL, as it may for a result too long to make.
std::optional<double> SecondsPerByte(const PluginLibrary& plugin, const std::string& text, int timings) {
    double best = 1e30;
    std::size_t bytes = text.size();
    for (int i = 0; i < timings; ++i) {
        const auto start = std::chrono::steady_clock::now();
        char* result = plugin.Process(text.c_str());
        const auto end = std::chrono::steady_clock::now();
        if (result == nullptr) {
            return std::nullopt;
        }
        bytes = text.size() + std::strlen(result);
        plugin.Free(result);
        best = std::min(best, std::chrono::duration<double>(end - start).count());
    }
    return best / static_cast<double>(bytes);
}

// A pair over the factor but within twice of it may be the machine's load; it is timed again.
bool Unclear(double smallRate, double largeRate, double factor) {
    return largeRate > factor * smallRate && largeRate < 2 * factor * smallRate;
}

std::string Rate(double secondsPerByte) {
    char words[64];
    std::snprintf(words, sizeof words, "%.3g ns a byte", secondsPerByte * 1e9);
    return words;
}

}  // namespace

CheckResult CheckLinearCost(const PluginLibrary& plugin, double factor) {
    std::vector<std::string_view> bases{SampleText()};
    const auto seeds = SeedTexts();
    bases.insert(bases.end(), seeds.begin(), seeds.end());
    double worst = 0;
    std::size_t measured = 0;
    for (std::size_t i = 0; i < bases.size(); ++i) {
        const std::string small = RepeatedText(bases[i], kSmall);
        const std::string large = RepeatedText(bases[i], kLarge);
        std::optional<double> smallRate;
        std::optional<double> largeRate;
        for (int attempt = 0; attempt < 2 && (attempt == 0 || Unclear(*smallRate, *largeRate, factor)); ++attempt) {
            smallRate = SecondsPerByte(plugin, small, kSmallTimings);
            largeRate = smallRate ? SecondsPerByte(plugin, large, kLargeTimings) : std::nullopt;
            if (!largeRate) {
                break;
            }
        }
        if (!largeRate) {
            continue;
        }
        if (*largeRate > factor * *smallRate) {
            const std::string which = i == 0 ? "the sample text" : "fuzz seed " + std::to_string(i);
            return Failed(which + " repeated to 4 MB took " + Rate(*largeRate) + ", to 256 KB " + Rate(*smallRate) +
                          ": more than " + std::to_string(static_cast<int>(factor)) + " times the cost a byte");
        }
        worst = std::max(worst, *largeRate / *smallRate);
        ++measured;
    }
    if (measured == 0) {
        return Failed("no text gave a result at both 256 KB and 4 MB");
    }
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f", worst);
    return Passed(std::to_string(measured) + " texts at 256 KB and 4 MB: at most " + ratio +
                  " times the cost a byte at 4 MB (" + std::to_string(bases.size() - measured) +
                  " with no result at 4 MB)");
}

}  // namespace tamrix::host::check
