// The C run-time heap as the plug-ins take result blocks from it. The fault-injection build of the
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
