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
#include "plugin_library.h"
#include "plugin_list.h"
#include "plugin_locator.h"

namespace {

using namespace tamrix::host;

// The library `name` stands for; nothing, with the message given, when there is none.
std::optional<std::filesystem::path> LocatePlugin(const std::string& name,
                                                  const std::vector<std::filesystem::path>& directories) {
    const auto path = FindPlugin(name, directories);
    if (!path) {
        Fail(kUsageOrLoadFailed, "no plug-in named '" + name + "' in " + FolderList(directories) +
                                     " (tamrix --list shows those there are)");
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::exists(*path, error)) {
        Fail(kUsageOrLoadFailed, "no plug-in library at " + path->string());
        return std::nullopt;
    }
    return path;
}

std::unique_ptr<PluginLibrary> OpenPlugin(const std::string& name,
                                          const std::vector<std::filesystem::path>& directories) {
    const auto path = LocatePlugin(name, directories);
    if (!path) {
        return nullptr;
    }
    std::string error;
    auto plugin = PluginLibrary::Open(*path, error);
    if (!plugin) {
        Fail(kUsageOrLoadFailed, path->string() + " " + error);
    }
    return plugin;
}

int Run(const CommandLine& line) {
    if (line.checkRule >= 0) {
        return RunContractRule(line.plugin, static_cast<std::size_t>(line.checkRule));
    }
    const std::vector<std::filesystem::path> directories =
        line.pluginDir.empty() ? DefaultPluginDirectories() : std::vector<std::filesystem::path>{line.pluginDir};
    if (line.list) {
        return PrintPluginList(directories);
    }
    if (!line.check.empty()) {
        const auto path = LocatePlugin(line.check, directories);
        return path ? CheckContract(*path) : kUsageOrLoadFailed;
    }
    const auto plugin = OpenPlugin(line.title.empty() ? line.plugin : line.title, directories);
    if (!plugin) {
        return kUsageOrLoadFailed;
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
