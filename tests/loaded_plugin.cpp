/*
 * Opens each plug-in on first request, keeps it in a map that owns it while callers borrow the
 * pointer, and copies call results into strings.
 */
#include "loaded_plugin.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "host/plugin_locator.h"

namespace tamrix::test {

const host::PluginLibrary* LoadedPlugin(std::string_view name, std::string_view folder) {
    static std::map<std::string, std::unique_ptr<host::PluginLibrary>, std::less<>> loaded;
    const std::string key = std::string(folder) + "/" + std::string(name);
    if (const auto it = loaded.find(key); it != loaded.end()) {
        return it->second.get();
    }
    std::string error;
    auto library = host::OpenPlugin(name, {host::ExecutableDirectory() / folder}, error);
    if (!library) {
        ADD_FAILURE() << error;
        // A failure is not kept in the map, so the next request tries to open again and records
        // another failure.
        return nullptr;
    }
    return loaded.emplace(key, std::move(library)).first->second.get();
}

std::optional<std::string> RunPlugin(const host::PluginLibrary& plugin, const std::string& text) {
    // Passed as a C string, so a NUL inside the text ends it early.
    const host::PluginResult result(plugin, plugin.Process(text.c_str()));
    if (!result) {
        return std::nullopt;
    }
    return std::string(result.get());
}

}  // namespace tamrix::test
