#include "load_cycles.h"

#include <array>
#include <cstdint>
#include <string>

#include "call_trace.h"
#include "handlers_left.h"
#include "host/plugin_library.h"
#include "host/process_footprint.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tamrix::host::check {
namespace {

constexpr char kText[] = " select a, b from t where x = 1 order by a";

// One figure of the footprint, and how much it may grow over the cycles after the first without
// counting as left behind: a small constant, room for something a run-time or the system starts
// once, lazily, and for a heap's caches; never enough for one slot, thread or handle a load, or
// 220 bytes of heap or a page of memory mapped a load over the default cycles.
struct Figure {
    std::string_view name;
    std::string_view unit;
    std::int64_t ProcessFootprint::*value;
    bool growsWhenKept;  // false for the free slots, which fall
    std::int64_t allowance;
    std::string_view cause;  // what keeps one a load, most often
    bool counted = true;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's own bookkeeping (the stacks it records for allocations, new ones for each address a
// library is loaded at) grows the process's mappings by tens of KB a load: under one, committed
// memory is not counted.
constexpr bool kCountsCommitted = false;
#else
constexpr bool kCountsCommitted = true;
#endif

constexpr std::array<Figure, 5> kFigures{{
#if defined(_WIN32)
    {"free TLS slots", "", &ProcessFootprint::freeTlsSlots, false, 2,
     "thread_local variables, which MinGW emulates with a slot and a lock taken at each load, or TlsAlloc "
     "without TlsFree"},
    {"threads", "", &ProcessFootprint::threads, true, 2, "a thread that the library starts and does not end"},
    {"open handles", "", &ProcessFootprint::handles, true, 2,
     "the C++ run-time's exception support built without tamrix_add_plugin (libgcc's frame-registry lock, one "
     "a load), thread_local variables, or a handle the library opens and keeps"},
#else
    {"free pthread keys", "", &ProcessFootprint::freeTlsSlots, false, 2,
     "pthread_key_create without pthread_key_delete"},
    {"threads", "", &ProcessFootprint::threads, true, 2, "a thread that the library starts and does not end"},
    {"open file descriptors", "", &ProcessFootprint::handles, true, 2,
     "a file or descriptor that the library opens and keeps"},
#endif
    {"heap bytes", " bytes", &ProcessFootprint::heapBytes, true, std::int64_t{64} * 1024,
#if defined(_WIN32)
     "the C++ run-time's exception-memory pool built without tamrix_add_plugin (some 18 KB a load), or "
     "static memory that the library never frees"
#else
     "static memory that the library never frees"
#endif
    },
    {"committed memory", " bytes", &ProcessFootprint::committedBytes, true, std::int64_t{1} << 20,
     "memory that the library maps or reserves and never gives back", kCountsCommitted},
}};

// One load, a call of each export, and the unload; the reason when the library cannot be used.
std::string Cycle(const std::filesystem::path& library) {
    std::string error;
    HandlersLeft handlers;
    TracePhase("the load");
    auto plugin = PluginLibrary::Open(library, error);
    TracePhase("the rule's own checks");
    if (!plugin) {
        return error;
    }
    handlers.Loaded(plugin->Library());
    plugin->WatchCalls(TraceWatch());
    if (plugin->Title() == nullptr) {
        return "GetTitle returned NULL";
    }
    // A copy the plug-in may even write into: the input's safety is input-read-only's to check.
    std::string text = kText;
    KeepText(text);
    plugin->Free(plugin->Process(text.data()));
    TracePhase("the unload");
    plugin.reset();
    TracePhase("the rule's own checks");
    if (const std::string left = handlers.AfterUnload(); !left.empty()) {
        return "left " + left + " pointing into it after its unload";
    }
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

// What grew beyond its allowance, in words; empty when nothing did. A figure that this platform
// cannot measure (-1) is left out.
std::string LeftBehind(const ProcessFootprint& first, const ProcessFootprint& last, int cycles) {
    std::string words;
    for (const Figure& figure : kFigures) {
        const std::int64_t before = first.*figure.value;
        const std::int64_t after = last.*figure.value;
        const std::int64_t growth = figure.growsWhenKept ? after - before : before - after;
        const std::int64_t allowed = figure.allowance;
        if (!figure.counted || before < 0 || after < 0 || growth <= allowed) {
            continue;
        }
        words += words.empty() ? "" : "; ";
        words += std::string(figure.name) + (figure.growsWhenKept ? " grew by " : " fell by ") +
                 std::to_string(growth) + " over " + std::to_string(cycles) + " load cycles after the first (";
        words += std::to_string(growth / cycles) + std::string(figure.unit) + " a load; ";
        words +=
            std::to_string(allowed) + std::string(figure.unit) + " allowed), most often " + std::string(figure.cause);
    }
    return words;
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
    const ProcessFootprint first = MeasureFootprint();
    for (int cycle = 2; cycle <= cycles; ++cycle) {
        if (const std::string error = Cycle(library); !error.empty()) {
            return Failed("load cycle " + std::to_string(cycle) + ": the library " + error);
        }
    }
    if (const std::string left = LeftBehind(first, MeasureFootprint(), cycles - 1); !left.empty()) {
        return Failed(left);
    }
    return Passed(std::to_string(cycles) + " load cycles, nothing left behind" + kept);
}

}  // namespace tamrix::host::check
