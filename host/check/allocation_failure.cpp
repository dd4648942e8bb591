#include "allocation_failure.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "call_trace.h"
#include "check_texts.h"

namespace tamrix::host::check {
namespace {

constexpr std::size_t kTextSizes[] = {1, 300, 70000};

// What undisturbed calls give for one text.
struct Expected {
    std::string result;
    bool sameBytes;
    bool sameLength;

    // Takes a non-null block. When neither bytes nor length repeat between undisturbed calls, any
    // string matches.
    bool Matches(const char* block) const {
        const std::string got = block;
        return sameBytes ? got == result : !sameLength || got.size() == result.size();
    }
};

std::optional<std::string> Undisturbed(const PluginLibrary& plugin, const std::string& text) {
    const PluginResult result(plugin, plugin.Process(text.c_str()));
    return result ? std::optional<std::string>(result.get()) : std::nullopt;
}

// "1 byte", "300 bytes": the figures of a detail, which may be 1.
std::string Counted(std::uint64_t count, const std::string& thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string Refusal(const std::string& text, std::uint64_t k, std::uint64_t count) {
    return "a text of " + Counted(text.size(), "byte") + ", allocation " + std::to_string(k) + " of " +
           std::to_string(count) + " refused";
}

std::string About(const std::string& text, std::uint64_t k, std::uint64_t count) {
    return Refusal(text, k, count) + ": ";
}

// One refusal: the reason it fails, or nothing.
std::string Refuse(const PluginLibrary& plugin, AllocationWatch& watch, const std::string& text,
                   const Expected& expected, std::uint64_t k, std::uint64_t count) {
    // Should the call or the next never return, the parent names the refusal that came before.
    TraceContext(Refusal(text, k, count));
    watch.Start(k);
    char* block = plugin.Process(text.c_str());
    watch.Stop();
    const PluginResult result(plugin, block);
    if (result && !expected.Matches(result.get())) {
        return About(text, k, count) + "ProcessBuffer gave a wrong result instead of NULL";
    }
    const std::optional<std::string> next = Undisturbed(plugin, text);
    if (!next) {
        return About(text, k, count) + "the next call, with the heap willing again, gave NULL";
    }
    if (!expected.Matches(next->c_str())) {
        return About(text, k, count) + "the next call, with the heap willing again, gave a wrong result";
    }
    return {};
}

// "all 3 allocations of a text of 300 bytes", or "500 of the 1097 allocations of a text of 70000
// bytes (the first 200, then 300 spread to the last)".
std::string Tried(std::size_t size, std::uint64_t count, const std::vector<std::uint64_t>& ks) {
    const std::string text = " of a text of " + Counted(size, "byte");
    if (ks.size() == count) {
        return count == 1 ? "the one allocation" + text : "all " + Counted(count, "allocation") + text;
    }
    std::uint64_t first = 0;
    while (first < ks.size() && ks[first] == first + 1) {
        ++first;
    }
    return std::to_string(ks.size()) + " of the " + std::to_string(count) + " allocations" + text + " (the first " +
           std::to_string(first) + ", then " + std::to_string(ks.size() - first) + " spread to the last)";
}

// However short the time: the first refusal, one halfway and the last, so that a plug-in that
// tests only its first allocations, or only its last, is caught even on a machine too busy to give
// the check the time it asked for.
constexpr std::uint64_t kFewestRefusals = 3;

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

std::vector<std::uint64_t> RefusalsToTry(std::uint64_t count, std::uint64_t affordable) {
    std::vector<std::uint64_t> ks;
    if (count == 0) {
        return ks;
    }
    const bool all = affordable >= count;
    const std::uint64_t first = all ? count : std::max<std::uint64_t>(1, affordable / 2);
    for (std::uint64_t k = 1; k <= first; ++k) {
        ks.push_back(k);
    }
    const std::uint64_t spread = all ? 0 : std::max<std::uint64_t>(1, affordable - first);
    for (std::uint64_t i = 1; i <= spread; ++i) {
        const std::uint64_t k = first + (count - first) * i / spread;
        if (k > ks.back()) {
            ks.push_back(k);
        }
    }
    return ks;
}

CheckResult CheckAllocationFailure(const PluginLibrary& plugin, AllocationWatch& watch,
                                   std::chrono::steady_clock::time_point deadline) {
    std::vector<std::string> tried;
    for (std::size_t size = 0; size < std::size(kTextSizes); ++size) {
        // A call on the next text comes after no refusal: the last text's refusals are no context of it.
        TraceContext("");
        const std::string text = RepeatedText(SampleText(), kTextSizes[size]);
        KeepText(text);
        const std::optional<std::string> first = Undisturbed(plugin, text);
        const auto start = std::chrono::steady_clock::now();
        watch.Start();
        char* block = plugin.Process(text.c_str());
        watch.Stop();
        const std::uint64_t count = watch.Allocations();
        const PluginResult result(plugin, block);
        const std::optional<std::string> second = result ? std::optional<std::string>(result.get()) : std::nullopt;
        if (!first || !second) {
            return Failed("a text of " + Counted(text.size(), "byte") + " gave NULL with the heap willing");
        }
        // A refusal costs about two such calls: the refused one and the next.
        const double call = Seconds(std::chrono::steady_clock::now() - start) + 1e-6;
        const double share =
            Seconds(deadline - std::chrono::steady_clock::now()) / static_cast<double>(std::size(kTextSizes) - size);
        const auto affordable = static_cast<std::uint64_t>(std::max(0.0, share / (2 * call)));
        const Expected expected{*first, *first == *second, first->size() == second->size()};
        const std::vector<std::uint64_t> ks = RefusalsToTry(count, std::max(affordable, kFewestRefusals));
        for (const std::uint64_t k : ks) {
            if (const std::string failure = Refuse(plugin, watch, text, expected, k, count); !failure.empty()) {
                return Failed(failure);
            }
        }
        tried.push_back(Tried(text.size(), count, ks));
    }
    TraceContext("");
    std::string detail = "refused one at a time, each call gave NULL or its result: ";
    for (std::size_t i = 0; i < tried.size(); ++i) {
        detail += (i == 0 ? "" : ", ") + tried[i];
    }
    return Passed(detail);
}

}  // namespace tamrix::host::check
