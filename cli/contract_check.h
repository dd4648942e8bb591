// `tamrix --check`: a library against the plug-in contract, one rule at a time. Each rule runs in a
// child process of its own, so a plug-in that crashes fails that rule instead of ending the check.
#pragma once

#include <cstddef>
#include <filesystem>

namespace tamrix::cli {

// Runs every rule on `library`, each through `tamrix --check-rule`, and prints one line per rule.
// Returns 0 when all pass, 1 when one fails, 2 when the library does not load at all.
int CheckContract(const std::filesystem::path& library);

// The child's side: runs rule number `rule` on `library` in this process and prints its line.
// Returns 0 when the rule passes, 1 when it fails, 2 when there is no such rule.
int RunContractRule(const std::filesystem::path& library, std::size_t rule);

}  // namespace tamrix::cli
