#include "allocation_failure.h"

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

    bool Matches(const char* block) const {
        const std::string got = block;
        return sameBytes ? got == result : !sameLength || got.size() == result.size();
    }
};

std::optional<std::string> Undisturbed(const PluginLibrary& plugin, const std::string& text) {
    const PluginResult result(plugin, plugin.Process(text.c_str()));
    return result ? std::optional<std::string>(result.get()) : std::nullopt;
}

std::string About(const std::string& text, std::uint64_t k, std::uint64_t count) {
    return "a text of " + std::to_string(text.size()) + " bytes, allocation " + std::to_string(k) + " of " +
           std::to_string(count) + " refused: ";
}

// One refusal: the reason it fails, or nothing.
std::string Refuse(const PluginLibrary& plugin, AllocationWatch& watch, const std::string& text,
                   const Expected& expected, std::uint64_t k, std::uint64_t count) {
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

}  // namespace

CheckResult CheckAllocationFailure(const PluginLibrary& plugin, AllocationWatch& watch) {
    std::uint64_t refusals = 0;
    for (const std::size_t size : kTextSizes) {
        const std::string text = RepeatedText(SampleText(), size);
        KeepText(text);
        const std::optional<std::string> first = Undisturbed(plugin, text);
        watch.Start();
        char* block = plugin.Process(text.c_str());
        watch.Stop();
        const std::uint64_t count = watch.Allocations();
        const PluginResult result(plugin, block);
        const std::optional<std::string> second = result ? std::optional<std::string>(result.get()) : std::nullopt;
        if (!first || !second) {
            return Failed("a text of " + std::to_string(size) + " bytes gave NULL with the heap willing");
        }
        const Expected expected{*first, *first == *second, first->size() == second->size()};
        for (std::uint64_t k = 1; k <= count && k <= kMostRefusals; ++k, ++refusals) {
            if (const std::string failure = Refuse(plugin, watch, text, expected, k, count); !failure.empty()) {
                return Failed(failure);
            }
        }
    }
    return Passed(std::to_string(refusals) + " allocations refused one at a time, each call gave NULL or its result");
}

}  // namespace tamrix::host::check
