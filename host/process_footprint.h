// What a process holds that a library may take at load and fail to give back at unload: free
// thread-local slots, threads, handles and heap bytes in use. A host measures it after the first
// load/unload cycle of a library and again after many more; any growth is left behind per load.
#pragma once

#include <cstdint>
#include <string>

namespace tamrix::host {

// Each figure is -1 where this platform or run-time cannot tell it.
struct ProcessFootprint {
    // Windows: TLS indexes that TlsAlloc can still give; elsewhere: pthread keys still free.
    std::int64_t freeTlsSlots = -1;
    std::int64_t threads = -1;
    // Windows: open handles; elsewhere: open file descriptors.
    std::int64_t handles = -1;
    // Bytes in blocks that the C run-time heaps hold for the program (every heap of the process on
    // Windows, malloc's arenas and mapped blocks elsewhere); exact, not rounded to pages.
    std::int64_t heapBytes = -1;
    // Private memory the process has committed, as pages: on Windows every private committed region
    // (VirtualAlloc's and the heaps'); elsewhere every private writable mapping but what the C heap
    // holds from the system (mmap's, that is, and stacks and data).
    std::int64_t committedBytes = -1;
};

// Takes every free TLS slot for a moment to count them, so no other thread of the process may
// allocate one during the call.
ProcessFootprint MeasureFootprint();

// The memory figures alone, heapBytes and committedBytes (the others -1): quicker, and touching no
// TLS slot, for a count taken again and again.
ProcessFootprint MeasureMemory();

// How `later` exceeds `earlier`, in words ("2 free TLS slots fewer, 8800 heap bytes more"), with
// heap growth up to `heapAllowance` bytes let through; empty when nothing grew. A figure that
// either side could not measure is skipped.
std::string FootprintGrowth(const ProcessFootprint& earlier, const ProcessFootprint& later, std::int64_t heapAllowance);

}  // namespace tamrix::host
