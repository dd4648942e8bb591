// tamrix: runs Tamrix plug-ins over texts, as the editor host does, and checks them against the
// contract. It only does I/O and options; the plug-ins do the work.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "command_line.h"
#include "contract_check.h"
#include "exit_status.h"
#include "filter.h"
#include "host/plugin_library.h"
#include "host/plugin_locator.h"
#include "plugin_list.h"

namespace {

using namespace tamrix::cli;
namespace host = tamrix::host;

int Run(const CommandLine& line) {
    if (line.checkRule >= 0) {
        return RunContractRule(line.plugin, static_cast<std::size_t>(line.checkRule));
    }
    const std::vector<std::filesystem::path> directories =
        line.pluginDir.empty() ? host::DefaultPluginDirectories() : std::vector<std::filesystem::path>{line.pluginDir};
    if (line.list) {
        return PrintPluginList(directories);
    }
    if (!line.check.empty()) {
        std::string error;
        const auto path = host::LocatePlugin(line.check, directories, error);
        return path ? CheckContract(*path) : Fail(kUsageOrLoadFailed, error);
    }
    std::string error;
    const auto plugin = host::OpenPlugin(line.title.empty() ? line.plugin : line.title, directories, error);
    if (!plugin) {
        return Fail(kUsageOrLoadFailed, error);
    }
    if (!line.title.empty()) {
        std::puts(plugin->Title());
        return kSuccess;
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
