// Loading and unloading a plug-in many times, as a host that reloads it does: a library that keeps
// a thread-local slot, a thread, a handle or memory on every load fails.
#pragma once

#include <filesystem>

#include "check_result.h"

namespace tamrix::host::check {

inline constexpr int kDefaultLoadCycles = 300;

// Loads the library, calls each export once and unloads it, `cycles` times. The counters of
// process_counters.h are read after the first cycle, which may start a run-time's lasting state,
// and after the last; growth beyond a counter's allowance fails. The library must not be loaded
// in this process already, or it is never really unloaded.
CheckResult CheckLoadCycles(const std::filesystem::path& library, int cycles = kDefaultLoadCycles);

}  // namespace tamrix::host::check
