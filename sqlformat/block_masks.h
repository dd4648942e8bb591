// Byte classes of a block at a time (block_form.h), as bit masks (bit j for byte j), so that the
// passes over the text branch per word or per line break rather than per byte. Each builder is a
// template over the mask type: 32 or 64 bytes. These are the portable forms, a table lookup a byte;
// the kernels' vector forms (kernels/byte_masks.h) are tested against them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "block_form.h"
#include "separators.h"

namespace tamrix::sqlformat {

// The separators and the letters of a block, the two masks the word walk needs.
template <class Mask>
struct WordMasks {
    Mask separators = 0;
    Mask letters = 0;
};

// The bytes that line-break folding and blank collapsing look at.
template <class Mask = BlockMask>
struct WhiteMasks {
    Mask space = 0;
    Mask tab = 0;
    Mask cr = 0;
    Mask lf = 0;
};

namespace detail {

enum WhiteBit : std::uint8_t { kSpaceBit = 1, kTabBit = 2, kCrBit = 4, kLfBit = 8 };

inline constexpr std::array<std::uint8_t, 256> WhiteTable = [] {
    std::array<std::uint8_t, 256> table{};
    table[' '] = kSpaceBit;
    table['\t'] = kTabBit;
    table['\r'] = kCrBit;
    table['\n'] = kLfBit;
    return table;
}();

}  // namespace detail

// One byte at a time from the tables.
template <class Mask = BlockMask>
Mask SeparatorMaskPortable(const char* p) noexcept {
    Mask mask = 0;
    for (std::size_t j = 0; j < kBytesOf<Mask>; ++j) {
        mask |= Mask{IsSeparator(p[j])} << j;
    }
    return mask;
}

// ASCII letters, either case.
constexpr bool IsLetter(char c) noexcept {
    return ((static_cast<unsigned char>(c) | 0x20u) - 'a') < 26;
}

template <class Mask = BlockMask>
Mask LetterMaskPortable(const char* p) noexcept {
    Mask mask = 0;
    for (std::size_t j = 0; j < kBytesOf<Mask>; ++j) {
        mask |= Mask{IsLetter(p[j])} << j;
    }
    return mask;
}

template <class Mask = BlockMask>
WhiteMasks<Mask> WhiteMasksPortable(const char* p) noexcept {
    WhiteMasks<Mask> masks;
    for (std::size_t j = 0; j < kBytesOf<Mask>; ++j) {
        const Mask bits = detail::WhiteTable[static_cast<unsigned char>(p[j])];
        masks.space |= (bits & detail::kSpaceBit) << j;
        masks.tab |= ((bits >> 1) & 1) << j;
        masks.cr |= ((bits >> 2) & 1) << j;
        masks.lf |= ((bits >> 3) & 1) << j;
    }
    return masks;
}

namespace detail {

// The separators as the vector forms pick them out: a few ranges of byte values, less two bytes
// inside one of them. The build checks them against Separators, byte value by byte value.
struct ByteRange {
    char low;
    char high;
};
inline constexpr ByteRange kTabToLf{'\t', '\n'};
inline constexpr ByteRange kSpaceToSlash{' ', '/'};  // but for kNotSeparatorA and kNotSeparatorB
inline constexpr char kNotSeparatorA = '$';
inline constexpr char kNotSeparatorB = '.';
inline constexpr ByteRange kColonToGreater{':', '>'};
inline constexpr char kAt = '@';
inline constexpr ByteRange kBrackets{'[', ']'};

constexpr bool In(ByteRange range, char c) {
    return c >= range.low && c <= range.high;
}

// The ranges above, one byte at a time, as the vector forms combine them.
constexpr bool InSeparatorRanges(char c) {
    const bool punctuation = In(kSpaceToSlash, c) && c != kNotSeparatorA && c != kNotSeparatorB;
    return punctuation || In(kColonToGreater, c) || c == kAt || In(kBrackets, c) || In(kTabToLf, c);
}

constexpr bool RangesMatchSeparators() {
    for (int value = 0; value < 256; ++value) {
        if (InSeparatorRanges(static_cast<char>(value)) != SeparatorTable[static_cast<std::size_t>(value)]) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

static_assert(detail::RangesMatchSeparators(),
              "the separator ranges of block_masks.h pick out exactly the bytes of Separators: change the "
              "ranges with the list");

// The lowest set bit's index; the mask's width when it is 0.
template <class Mask>
unsigned LowestBit(Mask mask) noexcept {
    return static_cast<unsigned>(std::countr_zero(mask));
}

// Bits 0 to count - 1 set, for count up to the mask's width.
template <class Mask>
constexpr Mask LowBits(std::size_t count) noexcept {
    return count >= kBytesOf<Mask> ? static_cast<Mask>(~Mask{0}) : static_cast<Mask>((Mask{1} << count) - 1);
}

}  // namespace tamrix::sqlformat
