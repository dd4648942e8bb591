// What a plug-in keeps: after ProcessBuffer and FreeBuffer, nothing of the call may stay on the heap.
#pragma once

#include "allocation_watch.h"
#include "check_result.h"
#include "host/plugin_library.h"

namespace tamrix::host::check {

inline constexpr unsigned kDefaultLeakCalls = 1000;

// After one call to warm up, counts the blocks that `calls` ProcessBuffer + FreeBuffer pairs leave
// live; any fails, with the bytes a call keeps.
CheckResult CheckLeaks(const PluginLibrary& plugin, AllocationWatch& watch, unsigned calls = kDefaultLeakCalls);

}  // namespace tamrix::host::check
