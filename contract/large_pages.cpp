#include "large_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tamrix::contract {

// Not under AddressSanitizer: its heap maps every large block afresh and holds freed ones back,
// and a 4 MB block so advised was then seen to cost 3.8 times as much to fill as one that was not
// (0.73 against 0.19 ns a byte of text and block), for stretches of seconds, so that the linear
// cost rule of tamrix --check, run under it, timed a plain copying plug-in at up to 3.1 times its
// cost on a text 16 times shorter where without the advice it is at most 1.26 times.
void AdviseLargePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = (first + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (first + size) & ~(kLargePage - 1);
    if (end > start) {
        // The first whole large page inside the block, which the block's pointer cannot give.
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);  // NOLINT(performance-no-int-to-ptr)
    }
#endif
}

}  // namespace tamrix::contract
