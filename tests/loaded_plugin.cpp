#include "loaded_plugin.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "cli/plugin_locator.h"

namespace tamrix::test {

const host::PluginLibrary* LoadedPlugin(std::string_view name) {
    static std::map<std::string, std::unique_ptr<host::PluginLibrary>, std::less<>> loaded;
    if (const auto it = loaded.find(name); it != loaded.end()) {
        return it->second.get();
    }
    const auto path = host::FindPlugin(name, {host::ExecutableDirectory()});
    if (!path) {
        ADD_FAILURE() << "no TamrixPlugin" << name << " beside the test program";
        return nullptr;
    }
    std::string error;
    auto library = host::PluginLibrary::Open(*path, error);
    if (!library) {
        ADD_FAILURE() << "cannot load " << path->string() << ": " << error;
        return nullptr;
    }
    return loaded.emplace(std::string(name), std::move(library)).first->second.get();
}

void* FindExport(const host::PluginLibrary& plugin, const char* name) {
#if defined(_WIN32)
    // The library is loaded already: this finds it without loading it again.
    HMODULE module = GetModuleHandleW(plugin.Path().c_str());
    return module == nullptr ? nullptr : reinterpret_cast<void*>(GetProcAddress(module, name));
#else
    void* handle = dlopen(plugin.Path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(handle, name);
    dlclose(handle);  // only undoes this lookup's reference; the library stays loaded
    return symbol;
#endif
}

std::optional<std::string> RunPlugin(const host::PluginLibrary& plugin, const std::string& text) {
    const host::PluginResult result(plugin, plugin.Process(text.c_str()));
    if (!result) {
        return std::nullopt;
    }
    return std::string(result.get());
}

}  // namespace tamrix::test
