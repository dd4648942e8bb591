/*
 * Starts a description task for each plug-in file, then prints the results in the order of the
 * file list, whichever task ends first. The starting pass also measures the widest name, which the
 * printing pass needs to line up the titles.
 */
#include "plugin_list.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <string>

#include "exit_status.h"
#include "host/check/describe_plugin.h"
#include "host/plugin_locator.h"

namespace tamrix::cli {

int PrintPluginList(const std::vector<std::filesystem::path>& directories, const host::check::Settings& settings) {
    const std::vector<std::filesystem::path> files = host::ListPlugins(directories);
    if (files.empty()) {
        return Fail(kUsageOrLoadFailed, "no plug-ins in " + host::FolderList(directories));
    }
    // Each library is opened in a child of its own, all at once, so a bad one costs one time limit.
    std::vector<std::future<host::check::PluginDescription>> described;
    std::size_t width = 0;
    for (const auto& file : files) {
        width = std::max(width, host::ShortName(file).size());
        // The tasks hold references to `files` and `settings`. Futures from std::async wait in
        // their destructors, and `described` is destroyed before `files`, so an early exit leaves
        // no task with a dangling path.
        described.push_back(
            std::async(std::launch::async, host::check::DescribePlugin, std::cref(file), std::cref(settings)));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = host::ShortName(files[i]);
        const host::check::PluginDescription description = described[i].get();
        const std::string what =
            description.usable ? description.title : "(cannot be used: " + description.reason + ")";
        std::string line = name;
        // With a widest name of 8, a name of 5 gets 5 spaces.
        line.append(width - name.size() + 2, ' ').append(what).append("\n");
        std::fputs(line.c_str(), stdout);
    }
    return kSuccess;
}

}  // namespace tamrix::cli
