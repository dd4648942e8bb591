// The memory a piece of work adds to the process at its peak, as the kernel counts resident pages.
#pragma once

#include <cstdint>
#include <functional>

namespace tamrix::bench {

// Runs `work` once and returns how many bytes the process's peak resident size rose above its
// size just before; 0 where the platform cannot tell.
std::uint64_t PeakExtraBytes(const std::function<void()>& work);

}  // namespace tamrix::bench
