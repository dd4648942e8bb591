// `tamrix --list`: the plug-ins a host would offer from the plug-in folders, each with its title.
#pragma once

#include <filesystem>
#include <vector>

namespace tamrix::cli {

// Prints one line per plug-in file in `directories`: its short name and its title, or why it cannot
// be used. Returns 0, or 2 when the folders hold no plug-in at all.
int PrintPluginList(const std::vector<std::filesystem::path>& directories);

}  // namespace tamrix::cli
