// Loading and unloading a plug-in many times, as a host that reloads it does: a library that keeps
// a thread-local slot, a thread, a handle or memory on every load fails.
#pragma once

#include <filesystem>

#include "check_result.h"

namespace tamrix::host::check {

inline constexpr int kDefaultLoadCycles = 300;

// Loads the library, calls each export once and unloads it, `cycles` times. The process's
// footprint (host/process_footprint.h: free TLS slots or pthread keys, threads, handles or file
// descriptors, heap bytes, committed memory outside the heap) is measured after the first cycle, which may start what a
// run-time keeps for good, and after the last; growth of a figure beyond its allowance fails. A library that this
// process has loaded already fails, since no cycle would unload it.
CheckResult CheckLoadCycles(const std::filesystem::path& library, int cycles = kDefaultLoadCycles);

}  // namespace tamrix::host::check
