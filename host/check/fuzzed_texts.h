// Fuzzed texts: random texts and mutations of the seed texts for a given time, from a seed that
// replays the same texts in the same order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "check_result.h"
#include "host/plugin_library.h"

namespace tamrix::host::check {

struct FuzzSettings {
    double seconds = 0;  // 0: no fuzzing
    std::uint64_t seed = 1;
    std::filesystem::path saveDirectory;  // where a text that breaks the contract is written; temp if empty
    // Called with each text before the plug-in sees it, so that a crash or hang can be replayed; the
    // child of --check keeps each text in its trace (call_trace.h) without it.
    std::function<void(const std::string&)> beforeCall;
    std::string savePrefix;  // before a saved text's name, as the library's name
};

// The `index`-th text of the run with `seed`: the same on every platform.
std::string FuzzedText(std::uint64_t seed, std::uint64_t index);

// Feeds the fuzz seed texts, and then fuzzed texts for `seconds`. A text that comes back changed, a
// result that is the text itself, or a title that changes breaks the contract: the text is saved
// and named in the failure. Every detail names the seed.
CheckResult CheckFuzzedTexts(const PluginLibrary& plugin, const FuzzSettings& settings);

}  // namespace tamrix::host::check
