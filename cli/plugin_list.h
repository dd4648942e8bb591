// `tamrix --list`: the plug-ins a host would offer from the plug-in folders, each with its title.
#pragma once

#include <filesystem>
#include <vector>

#include "host/check/child_protocol.h"

namespace tamrix::cli {

// Prints one line per plug-in file in `directories`: its short name and its title, or why it cannot
// be used, each library opened in a child process under the time limit of `settings`. Returns 0,
// or 2 when the folders hold no plug-in at all.
int PrintPluginList(const std::vector<std::filesystem::path>& directories, const host::check::Settings& settings);

}  // namespace tamrix::cli
