/*
 * Opens plug-ins by name from the directory of the test executable, keeps the opened ones in a
 * static map for later tests, and runs texts through them with the result copied into a
 * std::string.
 */
#include "loaded_plugin.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "host/plugin_locator.h"

namespace tamrix::test {

const host::PluginLibrary* LoadedPlugin(std::string_view name) {
    static std::map<std::string, std::unique_ptr<host::PluginLibrary>, std::less<>> loaded;
    if (const auto it = loaded.find(name); it != loaded.end()) {
        return it->second.get();
    }
    std::string error;
    auto library = host::OpenPlugin(name, {host::ExecutableDirectory()}, error);
    // A failed load is not stored, so the next call with the same name tries again and records
    // another failure.
    if (!library) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return loaded.emplace(std::string(name), std::move(library)).first->second.get();
}

std::optional<std::string> RunPlugin(const host::PluginLibrary& plugin, const std::string& text) {
    const host::PluginResult result(plugin, plugin.Process(text.c_str()));
    if (!result) {
        return std::nullopt;
    }
    return std::string(result.get());
}

}  // namespace tamrix::test
