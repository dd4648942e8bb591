// Byte classes of a block at a time (block_form.h), as bit masks (bit j for byte j), so that the
// passes over the text branch per word or per line break rather than per byte. Each builder is a
// template over the mask type: 32 or 64 bytes. SSE2 does 16 bytes in a few instructions where the
// compiler targets it; elsewhere a table does one byte at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// One byte at a time from the tables; the reference that the SSE2 forms are tested against.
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

template <class Mask>
Mask Bits(__m128i matches, std::size_t lane) noexcept {
    return static_cast<Mask>(static_cast<std::uint16_t>(_mm_movemask_epi8(matches))) << (16 * lane);
}

template <class Mask>
inline constexpr std::size_t kLanesOf = kBytesOf<Mask> / 16;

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

template <class Mask = BlockMask>
Mask SeparatorMaskSse2(const char* p) noexcept {
    using namespace detail;
    Mask mask = 0;
    for (std::size_t lane = 0; lane < kLanesOf<Mask>; ++lane) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * lane));
        const __m128i excluded = _mm_or_si128(Is(v, kNotSeparatorA), Is(v, kNotSeparatorB));
        const __m128i punctuation = _mm_andnot_si128(excluded, InRange(v, kSpaceToSlash));
        const __m128i more = _mm_or_si128(_mm_or_si128(InRange(v, kColonToGreater), Is(v, kAt)), InRange(v, kBrackets));
        mask |= Bits<Mask>(_mm_or_si128(_mm_or_si128(punctuation, more), InRange(v, kTabToLf)), lane);
    }
    return mask;
}

template <class Mask = BlockMask>
Mask LetterMaskSse2(const char* p) noexcept {
    using namespace detail;
    Mask mask = 0;
    for (std::size_t lane = 0; lane < kLanesOf<Mask>; ++lane) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * lane));
        mask |= Bits<Mask>(InRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), ByteRange{'a', 'z'}), lane);
    }
    return mask;
}

template <class Mask = BlockMask>
WhiteMasks<Mask> WhiteMasksSse2(const char* p) noexcept {
    using namespace detail;
    WhiteMasks<Mask> masks;
    for (std::size_t lane = 0; lane < kLanesOf<Mask>; ++lane) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * lane));
        masks.space |= Bits<Mask>(Is(v, ' '), lane);
        masks.tab |= Bits<Mask>(Is(v, '\t'), lane);
        masks.cr |= Bits<Mask>(Is(v, '\r'), lane);
        masks.lf |= Bits<Mask>(Is(v, '\n'), lane);
    }
    return masks;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The same masks from 32 bytes a register, for processors that have AVX2 (HasAvx2 tells). Only
// these functions are compiled for AVX2, so the library still runs where it is missing; a caller
// compiled for AVX2 in the same way inlines them.
#define TAMRIX_AVX2 __attribute__((target("avx2")))
namespace detail {

template <class Mask>
inline constexpr std::size_t kWideLanesOf = kBytesOf<Mask> / 32;

template <class Mask>
TAMRIX_AVX2 inline Mask Bits(__m256i matches, std::size_t lane) noexcept {
    const auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(matches));
    if constexpr (kWideLanesOf<Mask> == 1) {
        return bits;
    } else {
        return static_cast<Mask>(bits) << (32 * lane);
    }
}

TAMRIX_AVX2 inline __m256i InRange(__m256i v, char low, char high) noexcept {
    const __m256i shifted = _mm256_sub_epi8(v, _mm256_set1_epi8(low));
    const __m256i width = _mm256_set1_epi8(static_cast<char>(high - low));
    return _mm256_cmpeq_epi8(_mm256_max_epu8(shifted, width), width);
}

TAMRIX_AVX2 inline __m256i Is(__m256i v, char c) noexcept {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

TAMRIX_AVX2 inline __m256i Load32(const char* p) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace detail

template <class Mask = BlockMask>
TAMRIX_AVX2 inline Mask SeparatorMaskAvx2(const char* p) noexcept {
    using namespace detail;
    Mask mask = 0;
    for (std::size_t lane = 0; lane < kWideLanesOf<Mask>; ++lane) {
        const __m256i v = Load32(p + 32 * lane);
        const __m256i punctuation = _mm256_andnot_si256(_mm256_or_si256(Is(v, '$'), Is(v, '.')), InRange(v, ' ', '/'));
        const __m256i more = _mm256_or_si256(_mm256_or_si256(InRange(v, ':', '>'), Is(v, '@')), InRange(v, '[', ']'));
        mask |= Bits<Mask>(_mm256_or_si256(_mm256_or_si256(punctuation, more), InRange(v, '\t', '\n')), lane);
    }
    return mask;
}

template <class Mask = BlockMask>
TAMRIX_AVX2 inline Mask LetterMaskAvx2(const char* p) noexcept {
    using namespace detail;
    Mask mask = 0;
    for (std::size_t lane = 0; lane < kWideLanesOf<Mask>; ++lane) {
        mask |= Bits<Mask>(InRange(_mm256_or_si256(Load32(p + 32 * lane), _mm256_set1_epi8(0x20)), 'a', 'z'), lane);
    }
    return mask;
}

template <class Mask = BlockMask>
TAMRIX_AVX2 inline WhiteMasks<Mask> WhiteMasksAvx2(const char* p) noexcept {
    using namespace detail;
    WhiteMasks<Mask> masks;
    for (std::size_t lane = 0; lane < kWideLanesOf<Mask>; ++lane) {
        const __m256i v = Load32(p + 32 * lane);
        masks.space |= Bits<Mask>(Is(v, ' '), lane);
        masks.tab |= Bits<Mask>(Is(v, '\t'), lane);
        masks.cr |= Bits<Mask>(Is(v, '\r'), lane);
        masks.lf |= Bits<Mask>(Is(v, '\n'), lane);
    }
    return masks;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// For code compiled for AVX-512 one function at a time, where HasAvx512Vbmi2 says the processor has
// it: F, BW and VL, and the byte compresses of VBMI2.
#define TAMRIX_AVX512_VBMI2 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2")))

// The white masks from compares straight into mask registers: one register for a 64-byte block,
// half of one for a 32-byte block.
template <class Mask = BlockMask>
TAMRIX_AVX512_VBMI2 inline WhiteMasks<Mask> WhiteMasksAvx512(const char* p) noexcept {
    WhiteMasks<Mask> masks;
    if constexpr (kBytesOf<Mask> == 64) {
        const __m512i v = _mm512_loadu_si512(p);
        masks.space = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' ')));
        masks.tab = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\t')));
        masks.cr = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')));
        masks.lf = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n')));
    } else {
        static_assert(kBytesOf<Mask> == 32);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        masks.space = _cvtmask32_u32(_mm256_cmpeq_epi8_mask(v, _mm256_set1_epi8(' ')));
        masks.tab = _cvtmask32_u32(_mm256_cmpeq_epi8_mask(v, _mm256_set1_epi8('\t')));
        masks.cr = _cvtmask32_u32(_mm256_cmpeq_epi8_mask(v, _mm256_set1_epi8('\r')));
        masks.lf = _cvtmask32_u32(_mm256_cmpeq_epi8_mask(v, _mm256_set1_epi8('\n')));
    }
    return masks;
}
#endif

// The separators among the block's bytes at p.
template <class Mask>
Mask SeparatorMask(const char* p) noexcept {
#if defined(__SSE2__)
    return SeparatorMaskSse2<Mask>(p);
#else
    return SeparatorMaskPortable<Mask>(p);
#endif
}

// The ASCII letters among the block's bytes at p.
template <class Mask>
Mask LetterMask(const char* p) noexcept {
#if defined(__SSE2__)
    return LetterMaskSse2<Mask>(p);
#else
    return LetterMaskPortable<Mask>(p);
#endif
}

// SPACE, TAB, CR and LF among the block's bytes at p.
template <class Mask>
WhiteMasks<Mask> WhiteMasksOf(const char* p) noexcept {
#if defined(__SSE2__)
    return WhiteMasksSse2<Mask>(p);
#else
    return WhiteMasksPortable<Mask>(p);
#endif
}

#if defined(__SSE2__)
// For code compiled for SSSE3 one function at a time, where HasSsse3 says the processor has it.
#define TAMRIX_SSSE3 __attribute__((target("ssse3")))
#endif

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
