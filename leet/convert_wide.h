// The conversion 64 bytes at a time with AVX-512 byte permutes, where the processor has them
// (contract/cpu_features.h): some twenty instructions a block in place of two loads a byte.
#pragma once

#include <cstddef>

namespace tamrix::leet {

// Converts the whole 64-byte blocks at the start of `count` bytes, whose first byte has counter
// phase `phase` (its value mod 60) and whose values run on by 7 with no 32-bit wrap among them;
// returns how many bytes that was. `in` may be `out`. Only where HasAvx512Vbmi says so.
std::size_t ConvertBlocksWide(const char* in, char* out, std::size_t count, unsigned phase) noexcept;

}  // namespace tamrix::leet
