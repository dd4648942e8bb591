#include "plugin_list.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "exit_status.h"
#include "host/plugin_library.h"
#include "host/plugin_locator.h"

namespace tamrix::cli {
namespace {

std::string Describe(const std::filesystem::path& file) {
    std::string error;
    const auto plugin = host::PluginLibrary::Open(file, error);
    return plugin ? std::string(plugin->Title()) : "(cannot be used: " + error + ")";
}

}  // namespace

int PrintPluginList(const std::vector<std::filesystem::path>& directories) {
    const std::vector<std::filesystem::path> files = host::ListPlugins(directories);
    if (files.empty()) {
        return Fail(kUsageOrLoadFailed, "no plug-ins in " + host::FolderList(directories));
    }
    std::size_t width = 0;
    for (const auto& file : files) {
        width = std::max(width, host::ShortName(file).size());
    }
    for (const auto& file : files) {
        const std::string name = host::ShortName(file);
        const std::string line = name + std::string(width - name.size() + 2, ' ') + Describe(file) + "\n";
        std::fputs(line.c_str(), stdout);
    }
    return kSuccess;
}

}  // namespace tamrix::cli
