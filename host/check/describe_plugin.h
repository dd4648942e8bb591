// A plug-in's title as --list and --title show it, taken in a child process under the time limit,
// so that a library that crashes, exits or hangs cannot take tamrix down with it.
#pragma once

#include <filesystem>
#include <string>

#include "child_protocol.h"

namespace tamrix::host::check {

struct PluginDescription {
    bool usable = false;
    std::string title;   // when usable
    std::string reason;  // otherwise: "GetTitle returned NULL", "crashed: ... during the load", ...
};

PluginDescription DescribePlugin(const std::filesystem::path& library, const Settings& settings);

}  // namespace tamrix::host::check
