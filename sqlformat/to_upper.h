// The SQL formatter's one case rule, ASCII upper-casing: a byte from 'a' to 'z' loses 0x20, every
// other byte, 0x80 up included, stays. No locale is consulted.
#pragma once

#include <cstdint>

namespace tamrix::sqlformat {

// Eight bytes at once, as one little-endian word. The low seven bits of each byte are compared by
// adding, which cannot carry across bytes, and a set top bit keeps a byte out.
constexpr std::uint64_t ToUpper(std::uint64_t bytes) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t low = bytes & (0x7F * kOnes);
    const std::uint64_t atLeastA = low + (0x80 - 'a') * kOnes;
    const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;
    const std::uint64_t lower = (atLeastA ^ pastZ) & ~bytes & (0x80 * kOnes);
    return bytes ^ (lower >> 2);
}

static_assert(ToUpper(0x7B7A61602F41E1FFu) == 0x7B5A41602F41E1FFu, "only a to z change");

}  // namespace tamrix::sqlformat
