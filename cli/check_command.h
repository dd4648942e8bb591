// `tamrix --check`: the libraries named on the command line, or every plug-in in the plug-in
// folders, checked against the contract by the validator in host/check, and its report printed.
#pragma once

#include <filesystem>
#include <vector>

#include "command_line.h"
#include "host/check/child_protocol.h"

namespace tamrix::cli {

// The settings the rules read, from the command line.
host::check::Settings CheckSettings(const CommandLine& line);

// Checks and prints. Returns 0 when every library keeps the contract, 1 when one breaks it, 2 when
// one cannot be found or does not load.
int RunCheck(const CommandLine& line, const std::vector<std::filesystem::path>& directories);

// The child side, `--check-rule ID --check-dir DIR -- LIBRARY`.
int RunCheckChild(const CommandLine& line);

}  // namespace tamrix::cli
