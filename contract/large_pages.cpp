#include "large_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tamrix::contract {

void AdviseLargePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if constexpr (kAdvisesLargePages) {
        const auto first = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t start = (first + kLargePage - 1) & ~(kLargePage - 1);
        const std::uintptr_t end = (first + size) & ~(kLargePage - 1);
        if (end > start) {
            // The first whole large page inside the block, which the block's pointer cannot give.
            madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);  // NOLINT(performance-no-int-to-ptr)
        }
    }
#endif
}

}  // namespace tamrix::contract
