// What a plug-in keeps: after ProcessBuffer and FreeBuffer, nothing of the call may stay behind,
// neither a block on its heap, nor memory it mapped, nor a block its run-time allocated for it.
#pragma once

#include <cstdint>

#include "allocation_watch.h"
#include "check_result.h"
#include "host/plugin_library.h"

namespace tamrix::host::check {

inline constexpr unsigned kDefaultLeakCalls = 1000;

// How much the figures of the process may grow over the calls without counting as kept: room for
// what a heap or the system caches, never enough for a block or a mapping a call.
inline constexpr std::int64_t kLeakHeapAllowance = std::int64_t{64} * 1024;
inline constexpr std::int64_t kLeakCommittedAllowance = std::int64_t{4} * 1024 * 1024;

struct LeakSettings {
    unsigned calls = kDefaultLeakCalls;  // ProcessBuffer + FreeBuffer pairs
    unsigned largeCalls = 40;            // of them, on each of the large texts (100 KB and 1 MB)
};

// After one call on each text to warm up, makes `calls` pairs on texts of 1 byte to 1 MB (the
// sample text and the fuzz seeds; each large text `largeCalls` times, spread among the others),
// and every 100 pairs and at the end counts: the blocks the pairs left on the plug-in's heap, by
// `watch` (none allowed; not counted when `watch` is null); the bytes in use on the process's
// heaps, which holds what a run-time allocates inside itself (kLeakHeapAllowance); and the
// process's committed memory (host/process_footprint.h), which holds what is mapped (mmap,
// VirtualAlloc) and never given back (kLeakCommittedAllowance). The first count over fails, with what a call
// keeps.
CheckResult CheckLeaks(const PluginLibrary& plugin, AllocationWatch* watch, const LeakSettings& settings = {});

// The bytes of text the check sends with `settings`, for a rule that sizes it to the time it has.
double LeakBytes(const LeakSettings& settings);

}  // namespace tamrix::host::check
