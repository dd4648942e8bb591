// `tamrix --check` of one library: every rule, each in a child of its own, the first one alone and
// the others side by side once the library is known to load.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "child_protocol.h"
#include "rule.h"

namespace tamrix::host::check {

struct RuleResult {
    const Rule* rule;
    Status status;
    std::string detail;
    double seconds;
};

struct LibraryReport {
    std::filesystem::path library;
    std::vector<RuleResult> rules;  // in the order of Rules()
    bool loads = false;             // library-loads got as far as its verdict, pass
    std::uint64_t seed = 0;         // of the fuzzed texts, printed so that a run replays

    bool Keeps() const;  // no rule failed, crashed or timed out
};

LibraryReport CheckLibrary(const std::filesystem::path& library, const Settings& settings);

// The report of a library that cannot be found, as `name` gave it: library-loads fails with
// `why`, and every other rule is skipped.
LibraryReport UnfoundLibrary(const std::filesystem::path& name, const std::string& why);

}  // namespace tamrix::host::check
