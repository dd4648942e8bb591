/*
 * Makes NUL-ended result blocks on the library's heap, the copying path going through the same
 * length check, and releases them.
 */
#include "result_buffer.h"

#include <cstddef>
#include <cstring>

#include "heap.h"
#include "large_pages.h"

namespace tamrix::contract {

char* NewResultBuffer(std::uint64_t length) noexcept {
    if (length > kLongestResult) {
        return nullptr;
    }
    // At most 0x7FFFFFFE + 1 = 0x7FFFFFFF, so a 32-bit size_t never wraps.
    const auto size = static_cast<std::size_t>(length) + 1;
    auto* block = static_cast<char*>(HeapAllocate(size));
    if (block != nullptr) {
        AdviseLargePages(block, size);
        block[length] = '\0';
    }
    return block;
}

char* CopyToResultBuffer(std::string_view text) noexcept {
    char* block = NewResultBuffer(text.size());
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (block != nullptr && !text.empty()) {
        std::memcpy(block, text.data(), text.size());
    }
    return block;
}

void ReleaseResultBuffer(char* block) noexcept {
    HeapRelease(block);
}

}  // namespace tamrix::contract
