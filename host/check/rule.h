// One rule of `tamrix --check`: what it is called, what it looks at, and its check, which runs in
// the child process of its own.
#pragma once

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>

#include "child_protocol.h"
#include "host/shared_library.h"
#include "plugin_calls.h"
#include "status.h"

namespace tamrix::host::check {

// What a rule's check concludes, when it gets to conclude at all.
struct Verdict {
    Status status = Status::Pass;
    std::string detail;
};

inline Verdict Pass() {
    return {};
}
inline Verdict Fail(std::string detail) {
    return {Status::Fail, std::move(detail)};
}

// What a check looks at in the child: the library loaded from `path`, and the plug-in's three
// functions when all of them resolve (null otherwise).
// The library is null for a rule that loads it itself (Child::LeavesLibrary). A text kept for the
// user goes into `keepFolder`, the run's, which outlives the rule's own. The rule's child is ended at
// `limit` after its start, and a check that sizes its work by time plans to end well before.
struct Subject {
    const std::filesystem::path& path;
    const SharedLibrary* library;
    PluginCalls* calls;
    const Settings& settings;
    std::filesystem::path keepFolder;
    std::chrono::milliseconds limit{0};
};

enum class Platforms { All, Windows, Windows32 };

// What the child does before the rule's check: loads the library (most rules); leaves it alone, for
// a rule that loads it itself; or, on Linux, first starts itself again with the allocation library
// preloaded (allocation_watch.h), and then loads it.
enum class Child { LoadsLibrary, LeavesLibrary, WatchesHeap };

// A rule's own settings, used where the command line does not set them.
struct RuleDefaults {
    std::chrono::milliseconds timeout{10000};
    bool addsFuzzTime = false;  // the limit grows by the --fuzz seconds
};

struct Rule {
    std::string_view id;     // stable: reports, scripts and --check-rule name the rule by it
    std::string_view title;  // what it checks, in a few words
    Verdict (*check)(Subject& subject);
    bool needsPlugin;  // skipped, without a child, when the three exports do not resolve
    Platforms platforms = Platforms::All;
    RuleDefaults defaults{};
    Child child = Child::LoadsLibrary;
};

// Whether the rule means anything for the libraries this build of tamrix loads.
constexpr bool AppliesHere([[maybe_unused]] const Rule& rule) {
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
    return true;
#elif defined(_WIN32)
    return rule.platforms != Platforms::Windows32;
#else
    return rule.platforms == Platforms::All;
#endif
}

// The time limit of one run of the rule: the command line's, or the rule's own.
inline std::chrono::milliseconds TimeLimit(const Rule& rule, const Settings& settings) {
    const auto fuzz =
        std::chrono::milliseconds(rule.defaults.addsFuzzTime ? std::llround(settings.fuzzSeconds * 1000.0) : 0);
    return settings.timeout.value_or(rule.defaults.timeout) + fuzz;
}

}  // namespace tamrix::host::check
