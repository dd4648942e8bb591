// The SQL formatter's one case rule, ASCII upper-casing: a byte from 'a' to 'z' loses 0x20, every
// other byte, 0x80 up included, stays. No locale is consulted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "block_form.h"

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

namespace detail {

// Eight bits as eight bytes: bit k set gives byte k all ones.
inline constexpr std::array<std::uint64_t, 256> kBytesOfBits = [] {
    std::array<std::uint64_t, 256> bytes{};
    for (std::size_t bits = 0; bits < bytes.size(); ++bits) {
        for (std::size_t k = 0; k < 8; ++k) {
            bytes[bits] |= ((bits >> k) & 1) != 0 ? std::uint64_t{0xFF} << (8 * k) : 0;
        }
    }
    return bytes;
}();

}  // namespace detail

// Upper-cases the bytes of the block at `p` (block_form.h) that `marked` marks, bit j for byte j,
// a register-wide word at a time; the kernels' vector forms (kernels/upper_case.h) are tested
// against it.
template <class Mask>
void UpperCaseMarkedPortable(char* p, Mask marked) noexcept {
    using Word = std::conditional_t<sizeof(std::size_t) >= 8, std::uint64_t, std::uint32_t>;
    for (std::size_t k = 0; k < kBytesOf<Mask> / sizeof(Word); ++k) {
        const auto keep = static_cast<Word>(detail::kBytesOfBits[(marked >> (sizeof(Word) * k)) & 0xFF]);
        Word bytes;
        std::memcpy(&bytes, p + sizeof(Word) * k, sizeof(Word));
        bytes = (bytes & ~keep) | (ToUpper(bytes) & keep);
        std::memcpy(p + sizeof(Word) * k, &bytes, sizeof(Word));
    }
}

}  // namespace tamrix::sqlformat
