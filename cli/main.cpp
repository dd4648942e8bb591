// tamrix: runs Tamrix plug-ins over texts, as the editor host does, and checks them against the
// contract. It only does I/O and options; the plug-ins do the work.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "check_command.h"
#include "command_line.h"
#include "exit_status.h"
#include "filter.h"
#include "host/check/describe_plugin.h"
#include "host/plugin_library.h"
#include "host/plugin_locator.h"
#include "plugin_list.h"

namespace {

using namespace tamrix::cli;
namespace host = tamrix::host;

// The title, taken in a child process: a library that crashes or gives no title is an error here.
int PrintTitle(const std::string& name, const std::vector<std::filesystem::path>& directories,
               const tamrix::host::check::Settings& settings) {
    std::string error;
    const auto path = host::LocatePlugin(name, directories, error);
    if (!path) {
        return Fail(kUsageOrLoadFailed, error);
    }
    const auto description = tamrix::host::check::DescribePlugin(*path, settings);
    if (!description.usable) {
        return Fail(kUsageOrLoadFailed, path->string() + " cannot be used: " + description.reason);
    }
    std::puts(description.title.c_str());
    return kSuccess;
}

int Run(const CommandLine& line) {
    if (!line.checkRule.empty()) {
        return RunCheckChild(line);
    }
    const std::vector<std::filesystem::path> directories =
        line.pluginDir.empty() ? host::DefaultPluginDirectories() : std::vector<std::filesystem::path>{line.pluginDir};
    if (line.list) {
        return PrintPluginList(directories, CheckSettings(line));
    }
    if (!line.check.empty() || line.checkAll) {
        return RunCheck(line, directories);
    }
    if (!line.title.empty()) {
        return PrintTitle(line.title, directories, CheckSettings(line));
    }
    std::string error;
    const auto plugin = host::OpenPlugin(line.plugin, directories, error);
    if (!plugin) {
        return Fail(kUsageOrLoadFailed, error);
    }
    return RunFilter(*plugin, line.files, line.inPlace);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    if (const auto status = ParseCommandLine(argc, argv, line)) {
        return *status;
    }
    try {
        return Run(line);
    } catch (const std::exception& error) {
        return Fail(kUsageOrLoadFailed, error.what());
    }
}
