#include "heap.h"

#include <cstdlib>

#include "large_pages.h"

namespace tamrix::contract {

void* HeapAllocate(std::size_t size) noexcept {
#if defined(__linux__)
    // A large block starts on a 2 MB boundary, so that the large-page advice covers all of it but
    // its tail rather than losing up to a page at either end. posix_memalign belongs to the same
    // malloc family: free releases the block.
    if (size >= kLargePage) {
        void* block = nullptr;
        return posix_memalign(&block, kLargePage, size) == 0 ? block : nullptr;
    }
#endif
    return std::malloc(size);
}

void* HeapResize(void* block, std::size_t size) noexcept {
    return std::realloc(block, size);
}

void HeapRelease(void* block) noexcept {
    std::free(block);
}

}  // namespace tamrix::contract
