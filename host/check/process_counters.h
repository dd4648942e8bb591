// What a library can leave behind in the process that loaded it, counted: thread-local slots,
// threads, open handles and memory. The load-cycle check reads these before and after loading and
// unloading a plug-in many times.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tamrix::host::check {

enum class Counter : std::size_t { ThreadLocalSlots, Threads, Handles, Memory };
inline constexpr std::size_t kCounterCount = 4;

struct CounterInfo {
    std::string_view name;
    std::string_view unit;
    // Growth over many load cycles that is still no leak: room for something a run-time or the
    // system starts once, lazily, and for a heap's caches; never enough for one slot, thread or
    // handle, or 220 bytes, left behind per load over the default cycles.
    std::int64_t allowance;
};

// Thread-local slots are TLS indexes on Windows and pthread keys elsewhere; handles are kernel
// object handles on Windows and file descriptors elsewhere; memory is the heap in use (Linux: the
// bytes malloc has handed out and not got back) or, on Windows, the private memory committed.
inline constexpr std::array<CounterInfo, kCounterCount> kCounters{{
    {"thread-local slots in use", "", 2},
    {"threads", "", 2},
#if defined(_WIN32)
    {"open handles", "", 2},
#else
    {"open file descriptors", "", 2},
#endif
    {"memory", " bytes", 64 * 1024},
}};

// Each counter grows when a library leaves something behind.
using ProcessCounters = std::array<std::int64_t, kCounterCount>;

// Reads every counter of this process now. Not to be called while other threads of the process
// take thread-local slots or start threads.
ProcessCounters ReadProcessCounters();

}  // namespace tamrix::host::check
