// The C run-time heap as the plug-ins use it: every block a plug-in takes from malloc, its result
// blocks and its working storage alike, comes through these two. The fault-injection build of the
// plug-ins (contract/fault_injection.cpp) links its own pair in place of heap.cpp, so that a test
// can make any allocation fail.
#pragma once

#include <cstddef>

namespace tamrix {

// malloc of the library's own run-time; null when the heap refuses.
void* HeapAllocate(std::size_t size) noexcept;

// free of the library's own run-time; null is ignored.
void HeapRelease(void* block) noexcept;

}  // namespace tamrix
