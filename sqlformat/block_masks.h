// Byte classes of 64 bytes at a time, as bit masks (bit j for byte j), so that the passes over the
// text branch per word or per line break rather than per byte. SSE2 does 16 bytes in a few
// instructions where the compiler targets it; elsewhere a table does one byte at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "separators.h"

namespace tamrix::sqlformat {

inline constexpr std::size_t kBlockSize = 64;

// The bytes that line-break folding and blank collapsing look at.
struct WhiteMasks {
    std::uint64_t space = 0;
    std::uint64_t tab = 0;
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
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

// One byte at a time from the tables; the reference that the SSE2 forms are tested against.
inline std::uint64_t SeparatorMaskPortable(const char* p) noexcept {
    std::uint64_t mask = 0;
    for (std::size_t j = 0; j < kBlockSize; ++j) {
        mask |= std::uint64_t{IsSeparator(p[j])} << j;
    }
    return mask;
}

// ASCII letters, either case.
constexpr bool IsLetter(char c) noexcept {
    return ((static_cast<unsigned char>(c) | 0x20u) - 'a') < 26;
}

inline std::uint64_t LetterMaskPortable(const char* p) noexcept {
    std::uint64_t mask = 0;
    for (std::size_t j = 0; j < kBlockSize; ++j) {
        mask |= std::uint64_t{IsLetter(p[j])} << j;
    }
    return mask;
}

inline WhiteMasks WhiteMasksPortable(const char* p) noexcept {
    WhiteMasks masks;
    for (std::size_t j = 0; j < kBlockSize; ++j) {
        const std::uint64_t bits = detail::WhiteTable[static_cast<unsigned char>(p[j])];
        masks.space |= (bits & detail::kSpaceBit) << j;
        masks.tab |= ((bits >> 1) & 1) << j;
        masks.cr |= ((bits >> 2) & 1) << j;
        masks.lf |= ((bits >> 3) & 1) << j;
    }
    return masks;
}

namespace detail {

// The separators as SSE2 picks them out, 16 bytes at a time: a few ranges of byte values, less two
// bytes inside one of them. The build checks them against Separators, byte value by byte value.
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

// The ranges above, one byte at a time, as SeparatorMaskSse2 combines them.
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
              "the SSE2 separator ranges of block_masks.h pick out exactly the bytes of Separators: change the "
              "ranges with the list");

#if defined(__SSE2__)
namespace detail {

inline std::uint64_t Bits(__m128i matches, std::size_t lane) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(matches))) << (16 * lane);
}

// Bytes from `low` to `high`: after subtracting `low` (wrapping), at most high - low.
inline __m128i InRange(__m128i v, ByteRange range) noexcept {
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(range.low));
    const __m128i width = _mm_set1_epi8(static_cast<char>(range.high - range.low));
    return _mm_cmpeq_epi8(_mm_max_epu8(shifted, width), width);
}

inline __m128i Is(__m128i v, char c) noexcept {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

}  // namespace detail

inline std::uint64_t SeparatorMaskSse2(const char* p) noexcept {
    using namespace detail;
    std::uint64_t mask = 0;
    for (std::size_t lane = 0; lane < 4; ++lane) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * lane));
        const __m128i excluded = _mm_or_si128(Is(v, kNotSeparatorA), Is(v, kNotSeparatorB));
        const __m128i punctuation = _mm_andnot_si128(excluded, InRange(v, kSpaceToSlash));
        const __m128i more = _mm_or_si128(_mm_or_si128(InRange(v, kColonToGreater), Is(v, kAt)), InRange(v, kBrackets));
        mask |= Bits(_mm_or_si128(_mm_or_si128(punctuation, more), InRange(v, kTabToLf)), lane);
    }
    return mask;
}

inline std::uint64_t LetterMaskSse2(const char* p) noexcept {
    using namespace detail;
    std::uint64_t mask = 0;
    for (std::size_t lane = 0; lane < 4; ++lane) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * lane));
        mask |= Bits(InRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), ByteRange{'a', 'z'}), lane);
    }
    return mask;
}

inline WhiteMasks WhiteMasksSse2(const char* p) noexcept {
    using namespace detail;
    WhiteMasks masks;
    for (std::size_t lane = 0; lane < 4; ++lane) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * lane));
        masks.space |= Bits(Is(v, ' '), lane);
        masks.tab |= Bits(Is(v, '\t'), lane);
        masks.cr |= Bits(Is(v, '\r'), lane);
        masks.lf |= Bits(Is(v, '\n'), lane);
    }
    return masks;
}
#endif

// The separators among the 64 bytes at p.
inline std::uint64_t SeparatorMask(const char* p) noexcept {
#if defined(__SSE2__)
    return SeparatorMaskSse2(p);
#else
    return SeparatorMaskPortable(p);
#endif
}

// The ASCII letters among the 64 bytes at p.
inline std::uint64_t LetterMask(const char* p) noexcept {
#if defined(__SSE2__)
    return LetterMaskSse2(p);
#else
    return LetterMaskPortable(p);
#endif
}

// SPACE, TAB, CR and LF among the 64 bytes at p.
inline WhiteMasks WhiteMasksOf(const char* p) noexcept {
#if defined(__SSE2__)
    return WhiteMasksSse2(p);
#else
    return WhiteMasksPortable(p);
#endif
}

// The lowest set bit's index; the mask is not 0.
inline unsigned LowestBit(std::uint64_t mask) noexcept {
    return static_cast<unsigned>(std::countr_zero(mask));
}

// Bits 0 to count - 1 set, for count up to 64.
constexpr std::uint64_t LowBits(std::size_t count) noexcept {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

}  // namespace tamrix::sqlformat
