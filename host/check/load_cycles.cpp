#include "load_cycles.h"

#include <string>

#include "host/plugin_library.h"
#include "process_counters.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tamrix::host::check {
namespace {

constexpr char kText[] = " select a, b from t where x = 1 order by a";

// One load, a call of each export, and the unload; the reason when the library cannot be used.
std::string Cycle(const std::filesystem::path& library) {
    std::string error;
    const auto plugin = PluginLibrary::Open(library, error);
    if (!plugin) {
        return error;
    }
    if (plugin->Title() == nullptr) {
        return "GetTitle returned NULL";
    }
    plugin->Free(plugin->Process(kText));
    return {};
}

// Whether the library is in this process now, asked without loading it.
bool Loaded(const std::filesystem::path& library) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(library, ignored);
#if defined(_WIN32)
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, absolute.c_str(), &module) != 0;
#else
    void* handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
#endif
}

std::string Growth(std::size_t counter, std::int64_t growth, int cycles) {
    const CounterInfo& info = kCounters[counter];
    std::string words = std::string(info.name) + " grew by " + std::to_string(growth) + std::string(info.unit) +
                        " over " + std::to_string(cycles) + " load cycles after the first";
    const std::string allowed = std::to_string(info.allowance) + std::string(info.unit) + " allowed";
    if (info.unit.empty()) {
        return words + " (" + allowed + ")";
    }
    return words + " (" + std::to_string(growth / cycles) + std::string(info.unit) + " a load; " + allowed + ")";
}

}  // namespace

CheckResult CheckLoadCycles(const std::filesystem::path& library, int cycles) {
    if (Loaded(library)) {
        return Failed("the library is loaded in this process already, so no cycle would unload it");
    }
    if (const std::string error = Cycle(library); !error.empty()) {
        return Failed("load cycle 1: the library " + error);
    }
    // A library the loader keeps (one with unique symbols, say) leaves nothing per load either,
    // but the cycles then try calls only.
    const std::string kept = Loaded(library) ? "; the loader keeps the library loaded after an unload" : "";
    const ProcessCounters before = ReadProcessCounters();
    for (int cycle = 2; cycle <= cycles; ++cycle) {
        if (const std::string error = Cycle(library); !error.empty()) {
            return Failed("load cycle " + std::to_string(cycle) + ": the library " + error);
        }
    }
    const ProcessCounters after = ReadProcessCounters();
    std::string growths;
    for (std::size_t i = 0; i < kCounterCount; ++i) {
        const std::int64_t growth = after[i] - before[i];
        if (growth > kCounters[i].allowance) {
            growths += (growths.empty() ? "" : "; ") + Growth(i, growth, cycles - 1);
        }
    }
    if (!growths.empty()) {
        return Failed(growths);
    }
    return Passed(std::to_string(cycles) + " load cycles, nothing left behind" + kept);
}

}  // namespace tamrix::host::check
