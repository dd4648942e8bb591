// The libraries the tests hold against the contract: the shipped plug-ins, and the probes of
// tests/faulty_plugin.cpp, each of which breaks one promise.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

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

}  // namespace tamrix::test
