// The C run-time heap as the plug-ins use it: every block a plug-in takes from malloc, its result
// blocks and its working storage alike, comes through these three. The tests' fault-injection builds
// of the plug-ins (tests/fault_injection/fault_injection.cpp) link their own set in place of
// heap.cpp, so that a test can make any allocation fail.
#pragma once

#include <cstddef>

namespace tamrix::contract {

// malloc of the library's own run-time (on Linux, posix_memalign to a 2 MB boundary for blocks of
// 2 MB and more); null when the heap refuses.
void* HeapAllocate(std::size_t size) noexcept;

// realloc of the library's own run-time: the block at its new size, perhaps moved, its bytes kept
// up to the smaller size; null when the heap refuses, and then `block` is as it was.
void* HeapResize(void* block, std::size_t size) noexcept;

// free of the library's own run-time; null is ignored.
void HeapRelease(void* block) noexcept;

}  // namespace tamrix::contract
