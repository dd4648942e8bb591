// The SQL formatter's one case rule, ASCII upper-casing: a byte from 'a' to 'z' loses 0x20, every
// other byte, 0x80 up included, stays. No locale is consulted.
#pragma once

#include <cstdint>

namespace tamrix::sqlformat {

// A word's bytes at once (eight or four), as one little-endian word. The low seven bits of each
// byte are compared by adding, which cannot carry across bytes, and a set top bit keeps a byte out.
template <class Word>
constexpr Word ToUpper(Word bytes) noexcept {
    constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xFF;
    const Word low = bytes & (0x7F * kOnes);
    const Word atLeastA = low + (0x80 - 'a') * kOnes;
    const Word pastZ = low + (0x80 - 'z' - 1) * kOnes;
    const Word lower = (atLeastA ^ pastZ) & ~bytes & (0x80 * kOnes);
    return bytes ^ (lower >> 2);
}

static_assert(ToUpper<std::uint64_t>(0x7B7A61602F41E1FFu) == 0x7B5A41602F41E1FFu, "only a to z change");
static_assert(ToUpper<std::uint32_t>(0x7A61602Fu) == 0x5A41602Fu, "only a to z change");

}  // namespace tamrix::sqlformat
