// Paging advice for the large blocks the plug-ins fill straight after allocating them.
#pragma once

#include <cstddef>

namespace tamrix::contract {

// The large page of the processors the Linux build runs on.
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// A fresh block is paged in on first write, one 4 KB fault at a time, and for a block of many MB
// those faults cost more than the transformation itself. Where the kernel hands out 2 MB pages on
// request (Linux), this asks for them over the block's whole 2 MB stretches; elsewhere, and in a
// build under AddressSanitizer, it does nothing. The advice changes only how the block is paged,
// never its content.
void AdviseLargePages(void* block, std::size_t size) noexcept;

}  // namespace tamrix::contract
