#include "plugin_list.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "exit_status.h"
#include "plugin_library.h"
#include "plugin_locator.h"

namespace tamrix::host {
namespace {

std::string Describe(const std::filesystem::path& file) {
    std::string error;
    const auto plugin = PluginLibrary::Open(file, error);
    return plugin ? std::string(plugin->Title()) : "(cannot be used: " + error + ")";
}

}  // namespace

int PrintPluginList(const std::vector<std::filesystem::path>& directories) {
    const std::vector<std::filesystem::path> files = ListPlugins(directories);
    if (files.empty()) {
        return Fail(kUsageOrLoadFailed, "no plug-ins in " + FolderList(directories));
    }
    std::size_t width = 0;
    for (const auto& file : files) {
        width = std::max(width, ShortName(file).size());
    }
    for (const auto& file : files) {
        const std::string name = ShortName(file);
        const std::string line = name + std::string(width - name.size() + 2, ' ') + Describe(file) + "\n";
        std::fputs(line.c_str(), stdout);
    }
    return kSuccess;
}

}  // namespace tamrix::host
