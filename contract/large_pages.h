// Paging advice for the large blocks the plug-ins fill straight after allocating them.
#pragma once

#include <cstddef>

#include "sanitizers.h"

namespace tamrix::contract {

// The large page of the processors the Linux build runs on.
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Whether AdviseLargePages asks for anything: where the kernel hands out 2 MB pages on request
// (Linux), but not under AddressSanitizer, whose heap maps every large block afresh and holds
// freed ones back: blocks so advised then filled at about a quarter of the speed of the others,
// for seconds at a time, which made the timings of its builds swing.
#if defined(__linux__) && !defined(TAMRIX_ADDRESS_SANITIZER)
inline constexpr bool kAdvisesLargePages = true;
#else
inline constexpr bool kAdvisesLargePages = false;
#endif

// A fresh block is paged in on first write, one 4 KB fault at a time, and for a block of many MB
// those faults cost more than the transformation itself. Where kAdvisesLargePages, this asks for
// 2 MB pages over the block's whole 2 MB stretches; elsewhere it does nothing. The advice changes
// only how the block is paged, never its content.
void AdviseLargePages(void* block, std::size_t size) noexcept;

}  // namespace tamrix::contract
