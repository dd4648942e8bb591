#include "result_buffer.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "heap.h"

namespace tamrix {

char* NewResultBuffer(std::uint64_t length) noexcept {
    // No object may be larger than PTRDIFF_MAX, so refuse before `length + 1` can wrap a size_t.
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (length >= kLargest) {
        return nullptr;
    }
    auto* block = static_cast<char*>(HeapAllocate(static_cast<std::size_t>(length) + 1));
    if (block != nullptr) {
        block[length] = '\0';
    }
    return block;
}

char* CopyToResultBuffer(std::string_view text) noexcept {
    char* block = NewResultBuffer(text.size());
    if (block != nullptr && !text.empty()) {
        std::memcpy(block, text.data(), text.size());
    }
    return block;
}

void ReleaseResultBuffer(char* block) noexcept {
    HeapRelease(block);
}

}  // namespace tamrix
