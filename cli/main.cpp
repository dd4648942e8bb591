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
#include "host/utf8_path.h"
#include "plugin_list.h"

#if defined(_WIN32)
#include <windows.h>

#include <vector>
#endif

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
        return Fail(kUsageOrLoadFailed, host::Utf8Name(*path) + " cannot be used: " + description.reason);
    }
    std::puts(description.title.c_str());
    return kSuccess;
}

int Run(const CommandLine& line) {
    if (!line.checkRule.empty()) {
        return RunCheckChild(line);
    }
    const std::vector<std::filesystem::path> directories =
        line.pluginDir.empty() ? host::DefaultPluginDirectories()
                               : std::vector<std::filesystem::path>{host::PathFromUtf8(line.pluginDir)};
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
    return RunFilter(*plugin, line.files, FilterOptions{line.inPlace, line.unixLineBreaks, line.quiet});
}

int Main(int argc, char** argv) {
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

#if defined(_WIN32)
std::string Utf8(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(length > 0 ? static_cast<std::size_t>(length - 1) : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    return text;
}
#endif

}  // namespace

#if defined(_WIN32)
// The command line as UTF-16, so that a file name outside the ANSI code page reaches tamrix whole;
// from here on every name is UTF-8.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        words.push_back(Utf8(argv[i]));
    }
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return Main(argc, pointers.data());
}
#else
int main(int argc, char** argv) {
    return Main(argc, argv);
}
#endif
