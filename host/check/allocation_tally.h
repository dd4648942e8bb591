// The count that the allocation watch keeps of a plug-in's heap calls, shared by the functions that
// stand in for the heap's (the preloaded library on Linux, the patched imports on Windows) and the
// checks that read it. Counting happens only while armed; then the allocation numbered `failAt`
// (1 is the first since arming) is refused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tamrix::host::check {

struct AllocationTally {
    std::atomic<bool> armed{false};
    std::atomic<std::uint64_t> failAt{0};
    std::atomic<std::uint64_t> allocations{0};
    std::atomic<std::uint64_t> refused{0};
    std::atomic<std::int64_t> liveBlocks{0};
    std::atomic<std::int64_t> liveBytes{0};

    // An allocation is asked for: false when it is the one to refuse.
    bool Admit() {
        if (!armed.load(std::memory_order_relaxed)) {
            return true;
        }
        if (allocations.fetch_add(1, std::memory_order_relaxed) + 1 != failAt.load(std::memory_order_relaxed)) {
            return true;
        }
        refused.fetch_add(1, std::memory_order_relaxed);
        return false;
    }

    // A block of `usable` bytes was handed out, or given back.
    void Took(std::size_t usable) {
        if (armed.load(std::memory_order_relaxed)) {
            liveBlocks.fetch_add(1, std::memory_order_relaxed);
            liveBytes.fetch_add(static_cast<std::int64_t>(usable), std::memory_order_relaxed);
        }
    }
    void Gave(std::size_t usable) {
        if (armed.load(std::memory_order_relaxed)) {
            liveBlocks.fetch_sub(1, std::memory_order_relaxed);
            liveBytes.fetch_sub(static_cast<std::int64_t>(usable), std::memory_order_relaxed);
        }
    }
};

}  // namespace tamrix::host::check

// The preloaded library's tally, found by this name in the process.
extern "C" typedef tamrix::host::check::AllocationTally* (*TamrixAllocationTallyFn)(void);
