// The libraries the tests hold against the contract: the shipped plug-ins, and the probes of
// tests/faulty_plugin.cpp, each of which breaks one promise.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "host/plugin_library.h"
#include "host/plugin_locator.h"

namespace tamrix::test {

struct ShippedPlugin {
    std::string_view name;
    bool deterministic;  // the same text always gives the same result
};

inline constexpr std::array kShippedPlugins{
    ShippedPlugin{"SQL", true},
    ShippedPlugin{"Vornish", false},
};

inline std::filesystem::path PluginFile(const std::filesystem::path& folder, std::string_view name) {
    return folder / (std::string(host::kPluginPrefix) + std::string(name) + std::string(host::kLibrarySuffix));
}

// A shipped plug-in's file, beside the test programs.
inline std::filesystem::path ShippedPluginFile(std::string_view name) {
    return PluginFile(host::ExecutableDirectory(), name);
}

inline std::filesystem::path FaultyPlugins() {
    return host::ExecutableDirectory() / "faulty-plugins";
}

inline std::filesystem::path FaultyPlugin(std::string_view fault) {
    return PluginFile(FaultyPlugins(), fault);
}

// The tag of this run of the test program, which the processes it starts (death tests among
// them) inherit through the environment.
inline const std::string& RunTag() {
    static const std::string tag = [] {
        constexpr char kVariable[] = "TAMRIX_TEST_RUN";
        if (const char* inherited = std::getenv(kVariable)) {
            return std::string(inherited);
        }
        std::string made = std::to_string(std::random_device{}());
#if defined(_WIN32)
        _putenv((std::string(kVariable) + "=" + made).c_str());
#else
        setenv(kVariable, made.c_str(), 1);
#endif
        return made;
    }();
    return tag;
}

// A file or folder `name` in the temporary folder, tagged for this run of the program: test
// programs of other builds may run at the same time and share the folder.
inline std::filesystem::path OwnTempPath(std::string_view name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "-" + RunTag());
}

// The library at `file`, opened with its three exports; null, with a test failure, when it cannot be.
inline std::unique_ptr<host::PluginLibrary> OpenLibrary(const std::filesystem::path& file) {
    std::string error;
    auto plugin = host::PluginLibrary::Open(file, error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

}  // namespace tamrix::test
